#include "bench/server/Bot.hpp"

#include "network/Messages.hpp"
#include "network/Packet.hpp"

#include <asio/connect.hpp>
#include <asio/write.hpp>
#include <cmath>
#include <cstring>

namespace LUM::LoadBot {

using Network::Packet;
namespace M = Network::Messages;

namespace {

const Clock::time_point origin = Clock::now();

constexpr std::int64_t moveInterval = 1'000'000 / 11;
constexpr std::int64_t chatInterval = 10'000'000;

// A float holds integers up to 2^24 exactly, so the send time travels in two
// 20-bit halves in the speed's x and y.
Vesk::Math::Vector3 stamp(std::int64_t micros) {
    return {static_cast<float>(micros >> 20), static_cast<float>(micros & 0xFFFFF), 0.0f};
}

float readFloat(const char* bytes) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool inWindow(const Phase& phase, std::int64_t t) {
    return t >= phase.measureFrom.load(std::memory_order_relaxed) &&
           t < phase.measureUntil.load(std::memory_order_relaxed);
}

} // namespace

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
}

Bot::Bot(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, LoadStats& botStats, Phase& runPhase,
         unsigned botIndex)
    : socket(io), server(endpoint), stats(botStats), phase(runPhase), index(botIndex) {}

void Bot::start() {
    socket.async_connect(server, [self = shared_from_this()](const std::error_code& error) {
        if (error) {
            self->fail();
            return;
        }
        self->socket.set_option(asio::ip::tcp::no_delay(true));
        self->queue(
            [&] {
                Packet hello = M::hello("lb" + std::to_string(self->index));
                hello.computeCrc();
                return hello.serialize();
            }(),
            0);
        self->read();
    });
}

void Bot::tick(std::int64_t now) {
    if (!accepted || closed || !phase.sending.load(std::memory_order_relaxed))
        return;
    if (!started) {
        // Spread the bots over the move and chat periods, as real players are:
        // bots in step would send bursts that no real crowd sends.
        started = true;
        nextMove = now + static_cast<std::int64_t>(index * 7919u % 1000u) * moveInterval / 1000;
        nextChat = now + static_cast<std::int64_t>(index * 104729u % 1000u) * chatInterval / 1000;
    }
    if (now >= nextMove) {
        nextMove += moveInterval;
        if (nextMove < now)
            nextMove = now + moveInterval;
        const float angle = static_cast<float>(moves++) * 0.05f + static_cast<float>(index);
        Packet move =
            M::playerMove({11520.0f + 300.0f * std::cos(angle), 11520.0f + 300.0f * std::sin(angle), 0.0f},
                          stamp(nowMicros()));
        move.computeCrc();
        queue(move.serialize(), now);
        if (inWindow(phase, now))
            ++stats.movesSent;
    }
    if (now >= nextChat) {
        nextChat += chatInterval;
        Packet chat = M::chatLine("load line from bot " + std::to_string(index));
        chat.computeCrc();
        queue(chat.serialize(), now);
        if (inWindow(phase, now))
            ++stats.chatsSent;
    }
}

void Bot::queue(const std::string& frame, std::int64_t now) {
    if (closed)
        return;
    outbox += frame;
    if (inWindow(phase, now))
        stats.bytesOut += frame.size();
    flush();
}

void Bot::flush() {
    if (writing || outbox.empty() || closed)
        return;
    inFlight.swap(outbox);
    outbox.clear();
    writing = true;
    asio::async_write(socket, asio::buffer(inFlight),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                          self->writing = false;
                          self->inFlight.clear();
                          if (error)
                              self->fail();
                          else
                              self->flush();
                      });
}

void Bot::read() {
    socket.async_read_some(asio::buffer(chunk),
                           [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
                               self->onRead(error, bytes);
                           });
}

void Bot::onRead(const std::error_code& error, std::size_t bytes) {
    if (closed)
        return;
    if (error) {
        fail();
        return;
    }
    const std::int64_t now = nowMicros();
    if (inWindow(phase, now))
        stats.bytesIn += bytes;
    inbox.append(chunk, bytes);
    std::size_t offset = 0;
    while (inbox.size() - offset >= Packet::headerSize) {
        const std::string_view rest(inbox.data() + offset, inbox.size() - offset);
        const std::size_t size = Packet::announcedLength(rest);
        if (rest.size() < Packet::headerSize + size)
            break;
        const char* payload = rest.data() + Packet::headerSize;
        std::uint32_t crc = 0;
        for (int i = 3; i >= 0; --i)
            crc = crc << 8 | static_cast<unsigned char>(rest[static_cast<std::size_t>(i)]);
        if (Packet::crc32(payload, size) != crc)
            ++stats.badFrames;
        else
            handleFrame(static_cast<std::uint8_t>(rest[7]), payload, size, now);
        offset += Packet::headerSize + size;
    }
    inbox.erase(0, offset);
    read();
}

void Bot::handleFrame(std::uint8_t channel, const char* payload, std::size_t size, std::int64_t now) {
    if (channel == M::coreChannel && !accepted && size >= 4 && payload[0] == M::answerClass &&
        payload[1] == 1 && payload[2] == 0) {
        if (payload[3] == M::helloAccepted) {
            accepted = true;
            ++phase.accepted;
        } else {
            ++phase.refused;
            close();
        }
        return;
    }
    // A relayed move: kind, number, position, speed (the sender's stamp).
    if (channel == M::playerMoveChannel && size >= 29 && payload[0] == M::playerMoveKind) {
        const auto high = static_cast<std::int64_t>(readFloat(payload + 17));
        const auto low = static_cast<std::int64_t>(readFloat(payload + 21));
        const std::int64_t sent = high << 20 | low;
        if (inWindow(phase, sent)) {
            stats.addLatency(now - sent);
            ++stats.movesReceived;
        }
    } else if (channel == M::chatChannel && inWindow(phase, now)) {
        ++stats.chatsReceived;
    }
}

void Bot::fail() {
    if (closed)
        return;
    ++phase.ended;
    close();
}

void Bot::close() {
    closed = true;
    std::error_code ignored;
    socket.close(ignored);
}

} // namespace LUM::LoadBot
