#include "bench/server/Bot.hpp"

#include "network/Messages.hpp"
#include "network/Packet.hpp"
#include "network/WorldMessages.hpp"

#include <algorithm>
#include <asio/connect.hpp>
#include <asio/write.hpp>
#include <cstring>

namespace LUM::LoadBot {

using Network::Packet;
namespace M = Network::Messages;

namespace {

const Clock::time_point origin = Clock::now();

constexpr std::int64_t moveInterval = 1'000'000 / 11;
constexpr std::int64_t keepAliveInterval = 5'000'000;

// A move carries its number in the height: the bit pattern 0x3F800000 | number is a float between 1
// and 2, exact, finite and normal, so a server passes it on untouched and a client would draw the
// bot one unit above the ground. Time and place stay in the sender's history, so the position and
// speed on the wire are the walker's own.
constexpr std::uint32_t tagBits = 0x3F800000u;
constexpr std::uint32_t tagMask = 0xFF800000u;

float tagOf(std::uint32_t seq) {
    const std::uint32_t bits = tagBits | (seq & ~tagMask);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t readU32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string frameOf(Packet packet) {
    packet.computeCrc();
    return packet.serialize();
}

// The bot index in a name "lb<index>", or 0 for a name that is not a bot's.
std::uint32_t botIndexOf(const char* name, std::size_t size) {
    if (size < 3 || name[0] != 'l' || name[1] != 'b')
        return 0;
    std::uint32_t index = 0;
    for (std::size_t i = 2; i < size; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        index = index * 10 + static_cast<std::uint32_t>(name[i] - '0');
    }
    return index;
}

} // namespace

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
}

Bot::Bot(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, LoadStats& botStats, Phase& runPhase,
         std::uint32_t botIndex, float x, float y)
    : socket(io), server(endpoint), stats(botStats), phase(runPhase), index(botIndex),
      walker(x, y, startTile, startTile, runPhase.map, runPhase.roam, botIndex) {}

void Bot::start() {
    socket.async_connect(server, [self = shared_from_this()](const std::error_code& error) {
        if (error) {
            self->fail();
            return;
        }
        self->socket.set_option(asio::ip::tcp::no_delay(true));
        self->queue(frameOf(M::hello("lb" + std::to_string(self->index))), 0);
        self->read();
    });
}

void Bot::tick(std::int64_t now) {
    // Nothing follows the goodbye: the server would rightly drop it.
    if (!accepted || closed || quitting)
        return;
    if (!phase.sending.load(std::memory_order_relaxed)) {
        // Connecting thousands takes longer than the server waits for a silent player.
        if (!started && now >= nextKeepAlive) {
            nextKeepAlive = now + keepAliveInterval;
            queue(frameOf(M::keepAlive()), now);
        }
        return;
    }
    if (!started)
        startSending(now);
    if (now >= nextMove)
        sendMove(now);
    if (now >= nextChat)
        sendChat(now);
    if (phase.fellInterval > 0 && now >= nextFell)
        sendFelling(now);
    if (phase.roadInterval > 0 && now >= nextRoad)
        sendRoad(now);
    if (phase.chopInterval > 0 && now >= nextChop)
        sendChop(now);
}

void Bot::startSending(std::int64_t now) {
    // Spread the bots over the move and chat periods, as real players are:
    // bots in step would send bursts that no real crowd sends.
    started = true;
    nextMove = now + static_cast<std::int64_t>(index * 7919u % 1000u) * moveInterval / 1000;
    nextChat = now + static_cast<std::int64_t>(index * 104729u % 1000u) * phase.chatInterval / 1000;
    nextFell = now + static_cast<std::int64_t>(index * 7877u % 1000u) * phase.fellInterval / 1000;
    nextRoad = now + static_cast<std::int64_t>(index * 6133u % 1000u) * phase.roadInterval / 1000;
    nextChop = now + static_cast<std::int64_t>(index * 4421u % 1000u) * phase.chopInterval / 1000;
}

void Bot::sendChop(std::int64_t now) {
    nextChop += phase.chopInterval;
    namespace W = LUM::Network::WorldMessages;
    if (choppedTree != 0) {
        // The progress a client shows when it stops: the share of the 15 s chop it spent.
        const float progress = std::min(1.0f, static_cast<float>(now - choppedFrom) / 15e6f);
        queue(frameOf(W::chop({choppedTree, false, progress})), now);
        choppedTree = 0;
    } else {
        // Well inside the server's reach, since the bot walks on between two moves.
        constexpr float reach = 250.0f;
        std::vector<const LUM::Server::ServerMap::Tree*> near;
        phase.treeMap->treesNear(walker.getX(), walker.getY(), reach, near);
        if (near.empty())
            return;
        choppedTree = near.front()->entity;
        choppedFrom = now;
        queue(frameOf(W::chop({choppedTree, true, 0.0f})), now);
    }
    if (phase.inWindow(now))
        ++stats.chopsSent;
}

void Bot::sendRoad(std::int64_t now) {
    nextRoad += phase.roadInterval;
    roadLaid = !roadLaid;
    const auto x = static_cast<std::uint16_t>(std::max(0.0f, walker.getX()) / 90.0f);
    const auto y = static_cast<std::uint16_t>(std::max(0.0f, walker.getY()) / 90.0f);
    if (!phase.treeMap->isLand(x, y))
        return;
    queue(frameOf(LUM::Network::WorldMessages::road({x, y, roadLaid})), now);
    if (phase.inWindow(now))
        ++stats.roadsSent;
}

void Bot::sendMove(std::int64_t now) {
    nextMove += moveInterval;
    if (nextMove < now)
        nextMove = now + moveInterval;
    const bool changed = walker.step(now);
    const std::uint32_t seq = movesPublished();
    if (!phase.moves.publish(index, {now, walker.getX(), walker.getY(), changed}))
        return;
    queue(frameOf(M::playerMove({walker.getX(), walker.getY(), tagOf(seq)},
                                {walker.getSpeedX(), walker.getSpeedY(), 0.0f})),
          now);
    if (phase.inWindow(now)) {
        ++stats.movesSent;
        stats.speedChangesSent += changed ? 1 : 0;
    }
}

void Bot::sendChat(std::int64_t now) {
    nextChat += phase.chatInterval;
    const std::uint32_t seq = chatsPublished();
    if (!phase.chats.publish(index, {now}))
        return;
    queue(frameOf(M::chatLine("lb" + std::to_string(index) + " line " + std::to_string(seq))), now);
    if (phase.inWindow(now))
        ++stats.chatsSent;
}

void Bot::sendFelling(std::int64_t now) {
    nextFell += phase.fellInterval;
    const std::uint32_t next = phase.nextEntity++;
    // Once every tree is down there is nothing left to fell.
    if (next >= phase.trees.size())
        return;
    const std::uint32_t entity = phase.trees[next];
    {
        const std::lock_guard lock(phase.fellingsMutex);
        phase.fellings.push_back({now, entity, index});
    }
    queue(frameOf(M::entityMessage(entity, "#REKT")), now);
    if (phase.inWindow(now))
        ++stats.fellingsSent;
}

void Bot::quit(std::int64_t grace) {
    if (!accepted || closed)
        return;
    const std::int64_t now = nowMicros();
    if (checks())
        checkAll(now - grace);
    leftTime.store(now, std::memory_order_release);
    quitting = true;
    queue(frameOf(M::goodbye()), now);
}

void Bot::finish(std::int64_t until) {
    if (until > 0 && accepted && !closed && !quitting) {
        // A thread that fell behind has not yet seen what is waiting in the socket: take it, and
        // notice a server that hung up on this bot.
        std::error_code error;
        socket.non_blocking(true, error);
        while (!error)
            if (const std::size_t bytes = socket.read_some(asio::buffer(chunk), error); !error)
                consume(bytes);
        if (error != asio::error::would_block && error != asio::error::try_again)
            ++phase.ended;
        if (checks())
            checkAll(until);
    }
    close();
}

void Bot::queue(const std::string& frame, std::int64_t now) {
    if (closed)
        return;
    outbox += frame;
    if (phase.inWindow(now))
        stats.bytesOut += frame.size();
    flush();
}

void Bot::flush() {
    if (writing || closed)
        return;
    if (outbox.empty()) {
        // Everything up to the goodbye is out: leave as the game does.
        if (quitting)
            close();
        return;
    }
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
    if (closed || quitting)
        return;
    if (error) {
        fail();
        return;
    }
    consume(bytes);
    read();
}

void Bot::consume(std::size_t bytes) {
    const std::int64_t now = nowMicros();
    if (phase.inWindow(now))
        stats.bytesIn += bytes;
    phase.bytesReceived.fetch_add(bytes, std::memory_order_relaxed);
    // A bot that does not check reads only up to its acceptance: what follows is still taken from
    // the socket, as the server must send it, and let go.
    if (accepted && !checks()) {
        inbox.clear();
        return;
    }
    inbox.append(chunk, bytes);
    frames.clear();
    std::size_t offset = 0;
    while (inbox.size() - offset >= Packet::headerSize) {
        const std::string_view rest(inbox.data() + offset, inbox.size() - offset);
        const std::size_t size = Packet::announcedLength(rest);
        if (rest.size() < Packet::headerSize + size)
            break;
        const char* payload = rest.data() + Packet::headerSize;
        if (Packet::crc32(payload, size) != readU32(rest.data()))
            ++stats.badFrames;
        else
            frames.push_back({payload, size, static_cast<std::uint8_t>(rest[7])});
        offset += Packet::headerSize + size;
    }
    // A chunk's moves come from senders all over the tool, whose records lie
    // cold in memory: each frame's sender is fetched two steps ahead and its
    // record one step ahead of its turn, instead of every frame waiting in turn.
    constexpr std::size_t ahead = 8;
    const std::size_t count = frames.size();
    for (std::size_t i = 0; i < count + 2 * ahead; ++i) {
        if (i < count)
            prefetchSender(frames[i]);
        if (i >= ahead && i - ahead < count)
            prefetchRecord(frames[i - ahead]);
        if (i >= 2 * ahead) {
            const Frame& frame = frames[i - 2 * ahead];
            handleFrame(frame.channel, frame.payload, frame.size, now);
        }
    }
    inbox.erase(0, offset);
}

void Bot::handleFrame(std::uint8_t channel, const char* payload, std::size_t size, std::int64_t now) {
    if (channel == playerChannel && size >= 5) {
        const std::uint32_t number = readU32(payload + 1);
        if (payload[0] == M::playerMoveKind && size >= 29)
            onMove(number, payload, now);
        else if (payload[0] == M::playerInfoKind)
            onPlayerInfo(number, payload + 5, size - 5);
        else if (payload[0] == M::playerQuitKind)
            if (const std::uint32_t sender = phase.botOfNumber[number & (phase.botOfNumber.size() - 1)];
                sender != 0)
                heardFrom(sender).quit = true;
        return;
    }
    if (channel == chatChannel && size >= 6) {
        const std::size_t length = static_cast<unsigned char>(payload[4]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(payload[5])) << 8;
        if (6 + length <= size)
            onChat(readU32(payload), payload + 6, length);
        return;
    }
    if (channel != M::coreChannel || size < 3)
        return;
    const auto messageClass = static_cast<std::uint8_t>(payload[0]);
    const std::uint16_t type = static_cast<std::uint16_t>(static_cast<unsigned char>(payload[1]) |
                                                          static_cast<unsigned char>(payload[2]) << 8);
    if (messageClass == M::answerClass && type == M::helloAnswerType && size >= 4 && !accepted) {
        if (payload[3] == M::helloAccepted) {
            accepted = true;
            heard.resize(phase.bots.size());
            acceptedTime.store(now, std::memory_order_release);
            ++phase.accepted;
        } else {
            ++phase.refused;
            close();
        }
    } else if (messageClass == M::serverClass && type == M::openChannelType && size >= 6) {
        // The server names the channels it relays on; they need not be the ones the client sends on.
        if (static_cast<std::uint8_t>(payload[4]) == M::playerStreamKind)
            playerChannel = static_cast<std::uint8_t>(payload[3]);
        else if (static_cast<std::uint8_t>(payload[4]) == M::chatKind)
            chatChannel = static_cast<std::uint8_t>(payload[3]);
    } else if (messageClass == M::serverClass && type == M::entityMessageType && size >= 7) {
        fellingsHeard.push_back(readU32(payload + 3));
        if (phase.inWindow(now))
            ++stats.fellingsReceived;
    }
}

void Bot::onPlayerInfo(std::uint32_t number, const char* payload, std::size_t size) {
    if (size < 1)
        return;
    const std::size_t length = static_cast<unsigned char>(payload[0]);
    if (1 + length > size)
        return;
    const std::uint32_t botIndex = botIndexOf(payload + 1, length);
    if (botIndex == 0 || botIndex >= phase.bots.size())
        return;
    phase.botOfNumber[number & (phase.botOfNumber.size() - 1)].store(botIndex, std::memory_order_relaxed);
    // Position (12 bytes), then whether the player just joined.
    if (1 + length + 13 <= size && payload[1 + length + 12] != 0)
        heardFrom(botIndex).joined = true;
}

void Bot::fail() {
    if (closed)
        return;
    if (!quitting)
        ++phase.ended;
    close();
}

void Bot::close() {
    closed = true;
    std::error_code ignored;
    socket.close(ignored);
}

} // namespace LUM::LoadBot
