/*
 * Keeps one record per address key and answers from it whether a connection, join, chat line or
 * felling may go ahead. The constructor parses the exempt ranges once. After that the public calls
 * that touch records take the mutex and go through `find`, which normalises the address and yields
 * null for exempt ones, read as "allowed" or "nothing to do". An allowed `connect` raises two
 * counts that `handshakeDone` and `closed` lower separately, so a connection needs both calls.
 * `offence` sets the ban that `connect` enforces, and `forgetQuiet` drops idle records.
 */
#include "server/AddressLimits.hpp"

#include <algorithm>
#include <stdexcept>

namespace LUM::Server {

namespace {

// Turns an IPv4 address mapped into IPv6 back into IPv4, so a client reached through a dual-stack
// socket shares its record and exemptions with the plain form.
asio::ip::address plain(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

// Needs `bits` within the width of the family, which `parseRange` ensures; different families
// never match.
bool inRange(const asio::ip::address& address, const asio::ip::address& network, unsigned bits) {
    if (address.is_v4() != network.is_v4())
        return false;
    if (address.is_v4()) {
        // Shifting a 32-bit value by 32 is undefined, so /0 gets its mask separately. For /8 the
        // shift is 24 and the mask 0xFF000000.
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (address.to_v4().to_uint() & mask) == (network.to_v4().to_uint() & mask);
    }
    const auto a = address.to_v6().to_bytes();
    const auto b = network.to_v6().to_bytes();
    for (unsigned bit = 0; bit < bits; bit += 8) {
        const unsigned take = std::min(8u, bits - bit);
        // The last byte may count only in part: for /20 the first two bytes use 0xFF, and the
        // third has 4 bits left, giving 0xF0.
        const auto mask = static_cast<unsigned char>(0xFF << (8 - take));
        if ((a[bit / 8] & mask) != (b[bit / 8] & mask))
            return false;
    }
    return true;
}

// "ADDRESS" or "ADDRESS/BITS"; nothing when it is neither.
std::optional<std::pair<asio::ip::address, unsigned>> parseRange(const std::string& text) {
    const auto slash = text.find('/');
    std::error_code error;
    const auto address = plain(asio::ip::make_address(text.substr(0, slash), error));
    if (error)
        return std::nullopt;
    const unsigned most = address.is_v4() ? 32 : 128;
    unsigned bits = most;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        // Checked before `stoul`, which would accept a sign or leading spaces and throw on empty
        // or huge input.
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        bits = static_cast<unsigned>(std::stoul(digits));
        if (bits > most)
            return std::nullopt;
    }
    return std::pair(address, bits);
}

} // namespace

// Starts with a full bucket, 20 tokens at the default 10 a second, so a new address can use its
// burst at once.
AddressLimits::Record::Record(const Settings& settings)
    : connectTokens(2.0 * settings.connectsPerSecond),
      joins(settings.joinsPerMinute, std::chrono::minutes(1)), chat(settings.chatLines, settings.chatWindow),
      fell(settings.fellings, settings.fellWindow) {}

std::size_t AddressLimits::Hash::operator()(const asio::ip::address& address) const {
    if (address.is_v4())
        return std::hash<std::uint32_t>()(address.to_v4().to_uint());
    const auto bytes = address.to_v6().to_bytes();
    std::size_t hash = 14695981039346656037ull;
    for (const unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

AddressLimits::AddressLimits(Settings limitSettings) : settings(std::move(limitSettings)) {
    for (const std::string& text : settings.exempt) {
        const auto range = parseRange(text);
        if (!range)
            throw std::invalid_argument("not an address or range: '" + text + "'");
        exempt.push_back({range->first, range->second});
    }
}

bool AddressLimits::isRange(const std::string& text) {
    return parseRange(text).has_value();
}

asio::ip::address AddressLimits::keyOf(const asio::ip::address& address) {
    const auto normal = plain(address);
    if (normal.is_v4())
        return normal;
    auto bytes = normal.to_v6().to_bytes();
    // Clears the lower 64 bits, so changing the host part of an IPv6 address does not yield a
    // fresh record.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::address_v6(bytes);
}

// Takes no lock: `exempt` is filled in the constructor and only read afterwards.
bool AddressLimits::isExempt(const asio::ip::address& address) const {
    const auto normal = plain(address);
    return std::any_of(exempt.begin(), exempt.end(),
                       [&](const Range& range) { return inRange(normal, range.network, range.bits); });
}

// The pointer is good only while the mutex stays held, since `forgetQuiet` may erase the record
// afterwards.
AddressLimits::Record* AddressLimits::find(const asio::ip::address& address, Clock::time_point now,
                                           bool create) {
    if (isExempt(address))
        return nullptr;
    const auto key = keyOf(address);
    auto found = records.find(key);
    if (found == records.end()) {
        if (!create)
            return nullptr;
        found = records.emplace(key, Record(settings)).first;
        found->second.tokensAt = now;
    }
    // Callers read the clock before waiting for the lock, so times can arrive out of order; the
    // maximum keeps `lastSeen` from going back.
    found->second.lastSeen = std::max(found->second.lastSeen, now);
    return &found->second;
}

AddressLimits::Verdict AddressLimits::connect(const asio::ip::address& address, Clock::time_point now) {
    std::lock_guard guard(mutex);
    Record* record = find(address, now, true);
    if (record == nullptr)
        return Verdict::Allowed;
    if (now < record->bannedUntil)
        return Verdict::Banned;
    const double burst = 2.0 * settings.connectsPerSecond;
    // Refills for the time since the last attempt: at 10 a second, 0.25 s adds 2.5 tokens, capped
    // at 20.
    record->connectTokens = std::min(
        burst, record->connectTokens + std::chrono::duration<double>(now - record->tokensAt).count() *
                                           settings.connectsPerSecond);
    record->tokensAt = now;
    if (record->connectTokens < 1.0)
        return Verdict::TooFast;
    if (record->connections >= settings.connections)
        return Verdict::TooManyConnections;
    if (record->pending >= settings.pending)
        return Verdict::TooManyPending;
    // Charged only once every check has passed, so a refused attempt costs no token and changes
    // neither count.
    record->connectTokens -= 1.0;
    ++record->connections;
    ++record->pending;
    return Verdict::Allowed;
}

void AddressLimits::handshakeDone(const asio::ip::address& address) {
    std::lock_guard guard(mutex);
    // Looks up without creating, and the check against zero keeps an extra call from wrapping the
    // unsigned count.
    if (Record* record = find(address, Clock::now(), false); record != nullptr && record->pending > 0)
        --record->pending;
}

void AddressLimits::closed(const asio::ip::address& address) {
    std::lock_guard guard(mutex);
    if (Record* record = find(address, Clock::now(), false); record != nullptr && record->connections > 0)
        --record->connections;
}

bool AddressLimits::join(const asio::ip::address& address, Clock::time_point now) {
    std::lock_guard guard(mutex);
    Record* record = find(address, now, true);
    return record == nullptr || record->joins.allow(now);
}

bool AddressLimits::chat(const asio::ip::address& address, Clock::time_point now) {
    std::lock_guard guard(mutex);
    Record* record = find(address, now, true);
    return record == nullptr || record->chat.allow(now);
}

bool AddressLimits::fell(const asio::ip::address& address, Clock::time_point now) {
    std::lock_guard guard(mutex);
    Record* record = find(address, now, true);
    return record == nullptr || record->fell.allow(now);
}

std::optional<std::chrono::milliseconds> AddressLimits::offence(const asio::ip::address& address,
                                                                Clock::time_point now) {
    std::lock_guard guard(mutex);
    Record* record = find(address, now, true);
    if (record == nullptr || now < record->bannedUntil)
        return std::nullopt;
    auto& times = record->offences;
    // Times are appended in order, so the expired ones sit at the front; an offence exactly
    // `offenceWindow` old is dropped.
    times.erase(times.begin(), std::find_if(times.begin(), times.end(), [&](Clock::time_point at) {
                    return now - at < settings.offenceWindow;
                }));
    times.push_back(now);
    if (times.size() < settings.offences)
        return std::nullopt;
    // Starts the count afresh, so the next ban takes a full set of new offences.
    times.clear();
    times.shrink_to_fit();
    auto length = settings.ban;
    // With the defaults, the first ban lasts 60 s, the second 120 s, and the seventh would reach
    // 3840 s but is cut to 3600 s. Stopping at `maxBan` also keeps repeated doubling from
    // overflowing.
    for (unsigned i = 0; i < record->bans && length < settings.maxBan; ++i)
        length *= 2;
    length = std::min(length, settings.maxBan);
    ++record->bans;
    record->bannedUntil = now + length;
    return length;
}

void AddressLimits::forgetQuiet(Clock::time_point now) {
    std::lock_guard guard(mutex);
    std::erase_if(records, [&](const auto& entry) {
        const Record& record = entry.second;
        // Open connections keep a record, as erasing it would lose their count, and so does a
        // running ban, which may outlast `forgetAfter`. Erasing also resets `bans`, so a later ban
        // starts at the base length.
        return record.connections == 0 && now >= record.bannedUntil &&
               now - record.lastSeen >= settings.forgetAfter;
    });
}

std::size_t AddressLimits::getTracked() const {
    std::lock_guard guard(mutex);
    return records.size();
}

} // namespace LUM::Server
