/*
 * Plays a game client over a real, blocking socket and turns what the server sends into short text
 * lines that tests can compare. Bytes gather in inbox through fill; receive cuts whole packets off
 * its front and receiveBytes cuts raw bytes, so the two can be mixed on one connection. next puts
 * receive and describe together. A failed read sets closed, which ends further reading but leaves
 * packets already in inbox available. A client that is to play calls join first, which consumes
 * the handshake so that next starts with the game's own messages.
 */
#include "tests/server/TestClient.hpp"

#include "network/Messages.hpp"
#include "network/WorldMessages.hpp"

#include <asio/connect.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>

namespace LUM::Server::Test {

using Network::Packet;
namespace W = Network::WorldMessages;
namespace M = Network::Messages;

TestClient::TestClient(std::uint16_t port, int receiveBuffer, const std::string& from) : socket(io) {
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address(from), 0});
    // Set before connecting, because TCP agrees on its window scaling during the handshake. Zero
    // or less keeps the system's default.
    if (receiveBuffer > 0)
        socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    // Small frames leave at once instead of being held back to be merged with later ones.
    socket.set_option(asio::ip::tcp::no_delay(true));
}

// The packet is taken by value, so the checksum is set on a copy; it has to be computed before
// serialize writes the frame out.
void TestClient::send(Packet packet) {
    packet.computeCrc();
    sendRaw(packet.serialize());
}

// A write error is dropped, so sending to a connection the server has closed does not throw. The
// closure shows on the reading side instead.
void TestClient::sendRaw(const std::string& bytes) {
    std::error_code error;
    asio::write(socket, asio::buffer(bytes), error);
}

// Does one poll and at most one read, and returns true only when inbox grew. False means timeout
// or end, and closed tells which: asio reports the end of the stream as an error. The timeout must
// not be negative, since poll would then wait forever; callers check that first.
bool TestClient::fill(std::chrono::milliseconds timeout) {
    if (closed)
        return false;
    pollfd fd{socket.native_handle(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char chunk[65536];
    std::error_code error;
    const std::size_t bytes = socket.read_some(asio::buffer(chunk), error);
    if (error) {
        closed = true;
        return false;
    }
    inbox.append(chunk, bytes);
    return true;
}

std::optional<Packet> TestClient::receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Packet packet;
        std::size_t size = 0;
        // Extraction is tried before any waiting, so a packet already in inbox is returned even
        // with a zero timeout or after the server has closed the connection.
        const auto result = Packet::extract(inbox, packet, size);
        if (result != Packet::Extract::Incomplete) {
            inbox.erase(0, size);
            if (result == Packet::Extract::Ok)
                return packet;
            throw std::runtime_error("the server sent a frame with a bad CRC");
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is cut to whole milliseconds: with 0.4 ms to go it is 0, and fill then
        // only looks without waiting.
        if (left.count() < 0 || !fill(left))
            return std::nullopt;
    }
}

// Gives back fewer bytes than asked for when time runs out or the connection ends, so a test's
// comparison shows what did arrive. Surplus stays for the next call: with 12 bytes in inbox and a
// count of 10, 2 remain.
std::string TestClient::receiveBytes(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (inbox.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0 || !fill(left))
            break;
    }
    std::string bytes = inbox.substr(0, count);
    inbox.erase(0, bytes.size());
    return bytes;
}

// Takes at most this many bytes straight from the socket, past inbox, and throws them away; the
// rest stays in the system's buffers, so a slow reader can hold up the sender. Later calls to
// receive make sense only if whole frames were taken. Zero stands for a timeout as well as for a
// closed connection.
std::size_t TestClient::readSlowly(std::size_t bytes, std::chrono::milliseconds timeout) {
    if (closed)
        return 0;
    pollfd fd{socket.native_handle(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
        return 0;
    std::string chunk(bytes, '\0');
    std::error_code error;
    const std::size_t read = socket.read_some(asio::buffer(chunk), error);
    if (error)
        closed = true;
    return error ? 0 : read;
}

// The end of the stream can be seen only after the data ahead of it, so pending bytes are read and
// discarded until a read fails. Call this after reading the messages that matter.
bool TestClient::waitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            return false;
        fill(left);
        inbox.clear();
    }
    return true;
}

// Returns the server's result code, 0 meaning accepted, or -1 when no packet came in time or the
// first one was not a hello answer. The header must be read first, as each read moves on through
// the packet.
int TestClient::hello(const std::string& name) {
    send(M::hello(sf::String::fromUtf8(name.begin(), name.end())));
    const auto answer = receive();
    if (!answer)
        return -1;
    Packet packet = *answer;
    const auto header = M::readCoreHeader(packet);
    if (header.messageClass != M::answerClass || header.type != M::helloAnswerType)
        return -1;
    return M::readHelloAnswer(packet);
}

void TestClient::join(const std::string& name) {
    if (hello(name) != 0)
        throw std::runtime_error("the server refused '" + name + "'");
    // The three channel openings must come right after the answer and in this order. What follows
    // them, such as the players already present, is left for the caller to read.
    for (const char* expected : {"open 1 255 0", "open 2 3 0", "open 3 4 0"})
        if (const auto got = next(*this); got != expected)
            throw std::runtime_error("expected '" + std::string(expected) + "' but got '" + got + "'");
}

void TestClient::move(const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed) {
    send(M::playerMove(position, speed));
}

void TestClient::chat(const std::string& utf8) {
    send(M::chatLine(sf::String::fromUtf8(utf8.begin(), utf8.end())));
}

void TestClient::fell(std::uint32_t entity, const std::string& name) {
    send(M::entityMessage(entity, name));
}

void TestClient::road(std::uint16_t x, std::uint16_t y, bool laid) {
    send(W::road({x, y, laid}));
}

void TestClient::chop(std::uint32_t tree, bool chopping, float progress) {
    send(W::chop({tree, chopping, progress}));
}

void TestClient::act(std::uint8_t kind, std::uint32_t tree) {
    send(W::treeAction(kind, tree));
}

void TestClient::goodbye() {
    send(M::goodbye());
}

// Sends no goodbye, so the server has only the end of the connection to go by.
void TestClient::disconnect() {
    std::error_code ignored;
    socket.close(ignored);
}

// Picks the message by channel and then by class or kind, reading the fields in the order they
// have in the payload. Unknown messages are described by their numbers instead of throwing, so a
// test sees what came: a keep-alive's answer reads "core 0 48807".
std::string describe(Packet packet) {
    std::ostringstream out;
    const auto vector = [&](const Vesk::Math::Vector3& v) {
        out << ' ' << v.x << ' ' << v.y << ' ' << v.z;
    };
    if (packet.getChannel() == M::coreChannel) {
        const auto header = M::readCoreHeader(packet);
        if (header.messageClass == M::answerClass && header.type == M::helloAnswerType) {
            out << "answer " << int(M::readHelloAnswer(packet));
        } else if (header.messageClass == M::serverClass && header.type == M::openChannelType) {
            const auto open = M::readOpenChannel(packet);
            out << "open " << int(open.id) << ' ' << int(open.kind) << ' ' << int(open.cipher);
        } else if (header.messageClass == M::serverClass && header.type == M::entityMessageType) {
            std::uint32_t entity = 0;
            std::string name;
            packet >> entity;
            packet.readUtf8String8(name);
            out << "entity " << entity << " '" << name << "'";
        } else {
            out << "core " << int(header.messageClass) << ' ' << header.type;
        }
    } else if (packet.getChannel() == M::playerMoveChannel) {
        std::uint8_t kind = 0;
        std::uint32_t number = 0;
        // Both values lead every message on this channel, so they are read before the kind decides
        // what follows.
        packet >> kind >> number;
        Vesk::Math::Vector3 a, b;
        std::string name;
        std::uint8_t flag = 0;
        switch (kind) {
        case M::playerInfoKind:
            packet.readUtf8String8(name);
            packet >> a >> flag;
            out << "info " << number << " '" << name << "'";
            vector(a);
            out << (flag ? " new" : " old");
            break;
        case M::playerQuitKind:
            out << "quit " << number;
            break;
        case M::playerMoveKind:
            packet >> a >> b;
            out << "move " << number;
            vector(a);
            vector(b);
            break;
        default:
            // The cast is needed because a stream writes a std::uint8_t as a character, not as a
            // number.
            out << "player kind " << int(kind);
        }
    } else if (packet.getChannel() == M::chatChannel) {
        std::uint32_t number = 0;
        std::string text;
        packet >> number;
        packet.readUtf8String16(text);
        out << "chat " << number << " '" << text << "'";
    } else if (packet.getChannel() == W::channel) {
        switch (const std::uint8_t kind = W::readKind(packet)) {
        case W::roadsKind:
            out << "roads";
            for (const W::RoadTile& tile : W::readRoads(packet))
                out << ' ' << tile.x << ',' << tile.y << (tile.laid ? "+" : "-");
            break;
        case W::choppingKind: {
            const W::Chopping chopping = W::readChopping(packet);
            out << "chopping " << chopping.tree << " by " << chopping.player;
            break;
        }
        case W::treeKind: {
            const W::TreeState state = W::readTreeState(packet);
            out << "tree " << state.tree << ' ' << int(state.flags);
            break;
        }
        case W::logKind: {
            const W::LogState state = W::readLogState(packet);
            out << "log " << state.tree << ' ' << int(state.flags) << " by " << state.dragger;
            vector(state.position);
            break;
        }
        case W::positionKind:
            out << "position";
            vector(W::readPosition(packet));
            break;
        default:
            out << "world kind " << int(kind);
        }
    } else {
        out << "channel " << int(packet.getChannel());
    }
    // Unread bytes are made visible, so a message longer than its description fails an exact
    // comparison: three left over add " +3 bytes".
    if (packet.getRemaining() != 0)
        out << " +" << packet.getRemaining() << " bytes";
    return out.str();
}

std::string next(TestClient& client, std::chrono::milliseconds timeout) {
    if (auto packet = client.receive(timeout))
        return describe(std::move(*packet));
    // receive returns the same empty result for silence and for a lost connection; this tells them
    // apart.
    return client.waitClosed(0ms) ? "closed" : "nothing";
}

// The numbers 1 and 2 are fixed in the expected lines, so this needs a server nobody has joined
// yet, and the first join must finish before the second starts. A failed ASSERT leaves only this
// function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void joinPair(TestClient& first, const std::string& firstName, TestClient& second,
              const std::string& secondName) {
    first.join(firstName);
    second.join(secondName);
    ASSERT_EQ(next(second), "info 1 '" + firstName + "' 11520 11520 0 old");
    ASSERT_EQ(next(first), "info 2 '" + secondName + "' 11520 11520 0 new");
}

} // namespace LUM::Server::Test
