// What the server holds each address to, whatever sockets it opens: how many
// connections and unanswered handshakes it may have, how often it may connect
// and join, how many chat lines and fellings all its players together may
// send, and its record of offences, which escalates to a ban that doubles
// each time it is earned again. An address's record outlives its connections
// (a reconnect starts from where the last one left off) and is forgotten once
// it has been quiet for a while. Exempt addresses (a local bot farm) are held
// to none of it. Any thread; one short lock.
#pragma once

#include "server/RateLimiter.hpp"

#include <asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace LUM::Server {

class AddressLimits final {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings final {
        unsigned connections = 8;
        unsigned pending = 4;
        // Connections a second, with a burst of twice as many.
        unsigned connectsPerSecond = 10;
        unsigned joinsPerMinute = 30;
        // All its players together, on top of each player's own limit.
        unsigned chatLines = 10;
        std::chrono::milliseconds chatWindow{5'000};
        unsigned fellings = 40;
        std::chrono::milliseconds fellWindow{10'000};
        // Offences within `offenceWindow` that earn a ban of `ban`, doubled
        // for each ban earned again before the record is forgotten, up to `maxBan`.
        unsigned offences = 10;
        std::chrono::milliseconds offenceWindow{60'000};
        std::chrono::milliseconds ban{60'000};
        std::chrono::milliseconds maxBan{3'600'000};
        // A quiet address is forgotten after this long.
        std::chrono::milliseconds forgetAfter{600'000};
        // Address ranges held to nothing: "127.0.0.1", "10.0.0.0/8", "::1".
        std::vector<std::string> exempt;
    };

    enum class Verdict { Allowed, Banned, TooManyConnections, TooManyPending, TooFast };

    // Throws std::invalid_argument naming an exempt range that is not one.
    explicit AddressLimits(Settings settings);

    // The key an address is counted under: itself for IPv4 (and IPv4 in
    // IPv6), its /64 network for IPv6, which one subscriber usually holds whole.
    [[nodiscard]] static asio::ip::address keyOf(const asio::ip::address& address);
    // Whether `text` is an address or a range "ADDRESS/BITS"; used to check the command line.
    [[nodiscard]] static bool isRange(const std::string& text);

    [[nodiscard]] bool isExempt(const asio::ip::address& address) const;

    // A connection from `address` would open: counts it when allowed. Each
    // allowed one is later given back with `closed`.
    [[nodiscard]] Verdict connect(const asio::ip::address& address, Clock::time_point now);
    // The connection's handshake ended (it joined, or is closing).
    void handshakeDone(const asio::ip::address& address);
    void closed(const asio::ip::address& address);
    // A hello from `address` would make a player; counts it when allowed.
    [[nodiscard]] bool join(const asio::ip::address& address, Clock::time_point now);
    // A chat line or a felling by any of its players.
    [[nodiscard]] bool chat(const asio::ip::address& address, Clock::time_point now);
    [[nodiscard]] bool fell(const asio::ip::address& address, Clock::time_point now);
    // Something from `address` broke a rule. Returns how long it is banned
    // from now when this offence earned a ban, otherwise nothing.
    std::optional<std::chrono::milliseconds> offence(const asio::ip::address& address, Clock::time_point now);
    // Forgets quiet addresses; now and then, from any thread.
    void forgetQuiet(Clock::time_point now);
    [[nodiscard]] std::size_t getTracked() const;

private:
    struct Range final {
        asio::ip::address network;
        unsigned bits;
    };
    struct Record final {
        explicit Record(const Settings& settings);
        unsigned connections = 0;
        unsigned pending = 0;
        // Tokens for connecting, refilled at connectsPerSecond.
        double connectTokens;
        Clock::time_point tokensAt{};
        RateLimiter joins;
        RateLimiter chat;
        RateLimiter fell;
        // Offences within the window, oldest first; bans earned so far.
        std::vector<Clock::time_point> offences;
        unsigned bans = 0;
        Clock::time_point bannedUntil{};
        Clock::time_point lastSeen{};
    };
    struct Hash final {
        std::size_t operator()(const asio::ip::address& address) const;
    };
    // With `mutex` held; null for an exempt address.
    Record* find(const asio::ip::address& address, Clock::time_point now, bool create);

    Settings settings;
    std::vector<Range> exempt;
    mutable std::mutex mutex;
    std::unordered_map<asio::ip::address, Record, Hash> records;
};

} // namespace LUM::Server
