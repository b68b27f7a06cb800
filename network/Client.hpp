#pragma once
// The one connection to the game server. connect() introduces the player and starts a reader and a
// writer thread; update(), once per fixed step on the game thread, hands every received packet to
// its channel's handler in arrival order, keeps the connection alive in silences and notices a dead
// connection. A received packet can never end the program: one without a handler, or one its handler
// fails to read, is dropped. The I/O threads never touch game state.

#include "network/Endpoint.hpp"
#include "network/MessageHandler.hpp"
#include "network/Packet.hpp"
#include "network/ReadThread.hpp"
#include "network/TcpConnection.hpp"
#include "network/WriteThread.hpp"

#include <SFML/System/String.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace LUM::Network {

class Client final {
public:
    enum State : int { Failed = -1, Idle = 0, Connecting = 1, Accepted = 2 };
    // Why the connection is over, for telling the player: the server could not be reached, it refused
    // the hello (getRefusal says with what), or a connection that was open broke.
    enum class Ending { None, Unreachable, Refused, Lost };

    // Microseconds on a monotonic clock; the engine clock unless a test injects its own.
    using ClockFunction = std::function<std::int64_t()>;

    static constexpr std::int64_t silenceBeforeKeepAlive = 8'000'000;
    static constexpr std::int64_t keepAliveInterval = 10'000'000;
    // How long each of several servers has to answer before the next is tried: a server whose
    // machine is gone may leave a connection attempt waiting for minutes.
    static constexpr float tryTimeoutSeconds = 5.0f;

    explicit Client(const Endpoint& server = Endpoint(), ClockFunction clock = {});
    // Each connect tries `servers` in this order and joins the first that answers (a world served by
    // several servers, one of which may be down). Must not be empty.
    explicit Client(std::vector<Endpoint> servers, ClockFunction clock = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects (blocking; no time-out of its own with one server, `tryTimeout` for each of several),
    // starts both threads, queues the hello and installs
    // the Core channel. Does nothing while connecting or accepted; after a failure it starts over.
    void connect(const sf::String& name);
    // Says goodbye when accepted, closes the connection, deletes every handler and joins the threads.
    void disconnect();
    // Game thread, once per fixed step.
    void update();
    // Queues a copy for the writer; dropped while not connected.
    void send(const Packet& packet);

    [[nodiscard]] std::int64_t getLastPacketTime() const { return lastPacketTime; }
    [[nodiscard]] int getState() const { return state; }
    // Climbs only (1 to 2); 0 and negative values always take effect.
    void setState(int newState);
    // Installs `handler` for `id`. A handler it replaces is deleted once the current dispatch is over,
    // so a handler may replace itself from inside its own handle().
    void setChannel(std::uint8_t id, std::unique_ptr<MessageHandler> handler);
    // Null when the id has no handler.
    [[nodiscard]] MessageHandler* getChannel(std::uint8_t id) const;

    // The server joined, or being joined; after a failure the last one tried.
    [[nodiscard]] const Endpoint& getServer() const { return server; }
    // Stays None while the connection lives and after a goodbye the player chose; the first ending of a
    // connection is kept (a refused hello is followed by the server closing, still a refusal).
    [[nodiscard]] Ending getEnding() const { return ending; }
    // The hello answer's result when the hello was refused.
    [[nodiscard]] std::uint8_t getRefusal() const { return refusal; }
    // The Core channel's report of a refused hello.
    void refused(std::uint8_t result);
    // Received frames dropped because their CRC did not match.
    [[nodiscard]] std::uint64_t getDroppedFrames() const { return readThread.getDroppedFrames(); }
    // Received packets dropped because no handler took them or their handler failed.
    [[nodiscard]] std::uint64_t getDroppedPackets() const { return droppedPackets; }

private:
    void dispatch(Packet& packet);
    // Wakes both threads out of their socket calls, stops and joins them, and releases the socket.
    void stopThreads();
    // Takes the send lock for the goodbye, giving up when the writer holds it too long.
    bool lockForGoodbye();

    TcpConnection socket;
    int state = Idle;
    Ending ending = Ending::None;
    std::uint8_t refusal = 0;
    std::vector<Endpoint> servers;
    Endpoint server;
    std::map<std::uint8_t, std::unique_ptr<MessageHandler>> channels;
    std::vector<std::unique_ptr<MessageHandler>> retired;
    std::int64_t lastPacketTime = 0;
    std::int64_t nextKeepAlive = 0;
    ClockFunction clock;
    std::uint64_t droppedPackets = 0;
    bool dispatching = false;
    std::mutex sendLock;
    ReadThread readThread;
    std::thread readThreadHandle;
    WriteThread writeThread;
    std::thread writeThreadHandle;
};

} // namespace LUM::Network
