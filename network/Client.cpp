#include "network/Client.hpp"

#include "engine/ClockImpl.hpp"
#include "network/Messages.hpp"
#include "network/channels/Core.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace LUM::Network {

namespace {

// A peer that stops reading must not hold a sender for ever; a healthy server takes a frame at once.
const sf::Time sendTimeout = sf::seconds(5.0f);
// How long disconnect waits for the writer to finish the frame it is sending before giving up on
// the goodbye.
constexpr std::chrono::seconds goodbyeLockWait{2};

std::int64_t engineClock() {
    return Vesk::Time::ClockImpl::now().getMicroseconds();
}

} // namespace

Client::Client(const Endpoint& server, ClockFunction clock)
    : Client(std::vector<Endpoint>{server}, std::move(clock)) {}

Client::Client(std::vector<Endpoint> list, ClockFunction clock)
    : servers(std::move(list)), server(servers.at(0)),
      clock(clock ? std::move(clock) : ClockFunction(engineClock)), readThread(&socket),
      writeThread(&socket, &sendLock) {}

Client::~Client() {
    disconnect();
}

void Client::setState(int newState) {
    if (newState >= state || newState <= 0)
        state = newState;
}

void Client::connect(const sf::String& name) {
    if (state >= Connecting)
        return;
    // After a failure the old threads may still run on the old connection; a new std::thread over
    // a joinable one would end the program.
    if (readThreadHandle.joinable() || writeThreadHandle.joinable())
        disconnect();

    lastPacketTime = clock();
    ending = Ending::None;
    readThread.reset();
    writeThread.reset();
    state = Connecting;

    socket.setBlocking(true);
    bool connected = false;
    const sf::Time timeout = servers.size() > 1 ? sf::seconds(tryTimeoutSeconds) : sf::Time::Zero;
    for (const Endpoint& candidate : servers) {
        server = candidate;
        connected = socket.connect(server.address, server.port, timeout) == sf::Socket::Done;
        if (connected)
            break;
        std::printf("Could not connect to the game server at %s\n", server.toString().c_str());
        std::fflush(stdout);
    }
    if (!connected) {
        state = Failed;
        ending = Ending::Unreachable;
    } else {
        socket.setSendTimeout(sendTimeout);
    }

    // Marked running before the spawn, so the hello queued just below cannot be dropped because the
    // writer thread has not been scheduled yet.
    readThread.start();
    readThreadHandle = std::thread(&ReadThread::loop, &readThread);
    writeThread.start();
    writeThreadHandle = std::thread(&WriteThread::loop, &writeThread);

    writeThread.push(Messages::hello(name));
    setChannel(Messages::coreChannel, std::make_unique<Channels::Core>(this));
}

void Client::disconnect() {
    if (state > Connecting) {
        Packet goodbye = Messages::goodbye();
        goodbye.computeCrc();
        const std::string frame = goodbye.serialize();
        if (lockForGoodbye()) {
            socket.send(frame.data(), frame.size());
            sendLock.unlock();
        }
    }
    state = Idle;
    for (auto& [id, handler] : channels)
        retired.push_back(std::move(handler));
    channels.clear();
    if (!dispatching)
        retired.clear();
    stopThreads();
}

bool Client::lockForGoodbye() {
    // Polled rather than a timed lock: the wait is short and rare, and timed locks are invisible to
    // the thread sanitizer, which then reports every unlock as foreign.
    const auto deadline = std::chrono::steady_clock::now() + goodbyeLockWait;
    while (!sendLock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Client::stopThreads() {
    socket.shutdown();
    readThread.reset();
    writeThread.reset();
    if (readThreadHandle.joinable())
        readThreadHandle.join();
    if (writeThreadHandle.joinable())
        writeThreadHandle.join();
    socket.disconnect();
}

void Client::update() {
    // Read before dispatching: what arrived before the connection broke (a refusal, say) is still
    // handled, and the connection is torn down afterwards.
    const bool broken = readThread.hasFailed() || writeThread.hasFailed();

    const std::int64_t now = clock();
    if (now > nextKeepAlive && now - lastPacketTime > silenceBeforeKeepAlive) {
        writeThread.push(Messages::keepAlive());
        nextKeepAlive = now + keepAliveInterval;
    }
    // The times move with the packets actually taken: asking hasPending() first and popping after
    // would let a packet that lands in between be dispatched without counting as received.
    Packet packet;
    while (readThread.pop(packet)) {
        lastPacketTime = now;
        nextKeepAlive = now;
        dispatch(packet);
    }

    if (broken) {
        if (ending == Ending::None)
            ending = Ending::Lost;
        disconnect();
    }
}

void Client::refused(std::uint8_t result) {
    setState(Failed);
    if (ending == Ending::None) {
        ending = Ending::Refused;
        refusal = result;
    }
}

void Client::dispatch(Packet& packet) {
    const auto it = channels.find(packet.getChannel());
    if (it == channels.end() || !it->second) {
        ++droppedPackets;
        return;
    }
    MessageHandler* handler = it->second.get();
    dispatching = true;
    try {
        handler->handle(packet, server);
    } catch (const std::exception& error) {
        // A damaged or unexpected message costs only itself.
        ++droppedPackets;
        std::fprintf(stderr, "Dropped a packet on channel %d: %s\n", packet.getChannel(), error.what());
    }
    dispatching = false;
    retired.clear();
}

void Client::send(const Packet& packet) {
    writeThread.push(packet);
}

void Client::setChannel(std::uint8_t id, std::unique_ptr<MessageHandler> handler) {
    auto& slot = channels[id];
    if (slot)
        retired.push_back(std::move(slot));
    slot = std::move(handler);
    if (!dispatching)
        retired.clear();
}

MessageHandler* Client::getChannel(std::uint8_t id) const {
    const auto it = channels.find(id);
    return it == channels.end() ? nullptr : it->second.get();
}

} // namespace LUM::Network
