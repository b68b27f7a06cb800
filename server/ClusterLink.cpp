/*
 * Packs this server's player events into small binary bodies, wraps them in a BusEnvelope and
 * publishes them, and unpacks what the other servers publish into calls on the owner. Outgoing
 * messages go through send(), or through publishMove(), which adds a sequence number per player.
 * Incoming ones enter at onMove() or onWorld(), which drop this server's own messages before
 * reading further. Two locks divide the shared state: sequenceLock covers both move counters,
 * rosterLock the list of live servers. Neither is held while the owner is called.
 */
#include "server/ClusterLink.hpp"

#include <bit>
#include <cstring>

namespace LUM::Server {

namespace {

using Kind = BusEnvelope::Kind;

// Lowest byte first whatever the host's own order: 0x01020304 goes out as 04 03 02 01.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Sends the bit pattern, so the value arrives exactly: 1.0f is 0x3F800000 and goes out as 00 00 80
// 3F.
void putFloat(std::string& out, float value) {
    put32(out, std::bit_cast<std::uint32_t>(value));
}

// Reads from the front of `bytes`; false (and nothing taken) when too few remain.
bool take32(std::string_view& bytes, std::uint32_t& value) {
    if (bytes.size() < 4)
        return false;
    value = 0;
    // Starts at the last byte, the highest one, and shifts it up as the others follow. The cast to
    // an unsigned byte stops values above 127 from being sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    bytes.remove_prefix(4);
    return true;
}

bool takeFloat(std::string_view& bytes, float& value) {
    std::uint32_t bits = 0;
    if (!take32(bytes, bits))
        return false;
    value = std::bit_cast<float>(bits);
    return true;
}

// One bit per band, which onMove() tests again: near and distant together give 1 | 4 = 5.
std::uint8_t bandsOf(Audience audience) {
    return static_cast<std::uint8_t>((audience.near ? 1 : 0) | (audience.far ? 2 : 0) |
                                     (audience.distant ? 4 : 0));
}

constexpr const char* positionsTopic = "positions";

} // namespace

// `servers` reads the silence from the member `settings`, not from the parameter, which has been
// moved from by then. This relies on `settings` being declared first.
ClusterLink::ClusterLink(Settings linkSettings, ClusterOwner& clusterOwner)
    : settings(std::move(linkSettings)), owner(clusterOwner), servers(settings.silence) {
    Bus::Settings busSettings;
    busSettings.url = settings.url;
    busSettings.prefix = settings.prefix;
    busSettings.name = "lumenfold-server " + std::to_string(settings.origin);
    Bus::Handlers handlers;
    // The cell is ignored because the body carries the exact position.
    handlers.move = [this](Bus::Cell, std::string_view message) {
        onMove(message);
    };
    handlers.world = [this](std::string_view topic, std::string_view message) {
        onWorld(topic, message);
    };
    handlers.link = [this](bool up) {
        {
            // The inner block ends the lock before onLink() runs, so the owner's work does not
            // hold up the roster.
            std::lock_guard guard(rosterLock);
            if (up)
                servers.linkUp(ServerRoster::Clock::now());
            else
                servers.linkDown();
        }
        owner.onLink(up);
    };
    bus = std::make_unique<Bus>(std::move(busSettings), std::move(handlers));
}

ClusterLink::~ClusterLink() {
    // The byte 1 marks a server that is leaving. It must be published and flushed before the bus
    // is dropped.
    send("heartbeat", Kind::Heartbeat, 0, std::string(1, '\1'));
    bus->flush(std::chrono::milliseconds(500));
    bus.reset();
}

bool ClusterLink::send(std::string_view topic, Kind kind, std::uint32_t player, std::string body) {
    // The sequence stays 0 here: only moves are numbered.
    const BusEnvelope envelope{kind, settings.origin, player, 0, std::move(body)};
    return bus->publishWorld(topic, envelope.encode());
}

bool ClusterLink::publishJoin(const ClusterPlayer& player, bool justJoined) {
    std::string body;
    putFloat(body, player.x);
    putFloat(body, player.y);
    body.push_back(justJoined ? '\1' : '\0');
    // The name goes last and needs no length, since the reader takes all that remains: "Ann" makes
    // a body of 4 + 4 + 1 + 3 = 12 bytes.
    body += player.name;
    return send("join", Kind::Join, player.number, std::move(body));
}

bool ClusterLink::publishQuit(std::uint32_t number) {
    {
        std::lock_guard guard(sequenceLock);
        // The next move under this number counts from 1 again, so receivers must drop their own
        // count through forget() or they would take it for an old one.
        sequences.erase(number);
    }
    return send("quit", Kind::Quit, number, {});
}

std::string ClusterLink::rosterBody(std::span<const ClusterPlayer> players) {
    std::string body;
    for (const ClusterPlayer& player : players) {
        put32(body, player.number);
        putFloat(body, player.x);
        putFloat(body, player.y);
        // The length has to fit in one byte, so a name of 300 bytes is sent as its first 255.
        const std::size_t length = std::min<std::size_t>(player.name.size(), 255);
        body.push_back(static_cast<char>(length));
        body.append(player.name, 0, length);
    }
    return body;
}

// Stops at the first entry that is cut short and returns the whole ones before it; a body with its
// third player cut off gives two players.
std::vector<ClusterPlayer> ClusterLink::readRoster(std::string_view body) {
    std::vector<ClusterPlayer> players;
    while (!body.empty()) {
        ClusterPlayer player;
        if (!take32(body, player.number) || !takeFloat(body, player.x) || !takeFloat(body, player.y) ||
            body.empty())
            break;
        const auto length = static_cast<std::uint8_t>(body[0]);
        body.remove_prefix(1);
        if (body.size() < length)
            break;
        player.name = std::string(body.substr(0, length));
        body.remove_prefix(length);
        players.push_back(std::move(player));
    }
    return players;
}

bool ClusterLink::publishRoster(std::span<const ClusterPlayer> players) {
    return send("roster", Kind::Roster, 0, rosterBody(players));
}

bool ClusterLink::publishMove(Bus::Cell cell, std::uint32_t number, Audience audience, float x, float y,
                              std::string_view frame) {
    std::uint32_t sequence = 0;
    {
        std::lock_guard guard(sequenceLock);
        // A number not yet in the map starts at 0, so its first move carries 1. The lock covers
        // the count alone.
        sequence = ++sequences[number];
    }
    std::string body;
    // One byte of bands and two floats of four bytes come before the frame.
    body.reserve(9 + frame.size());
    body.push_back(static_cast<char>(bandsOf(audience)));
    putFloat(body, x);
    putFloat(body, y);
    body += frame;
    const std::string message =
        BusEnvelope{Kind::Move, settings.origin, number, sequence, std::move(body)}.encode();
    return audience.distant ? bus->publishWorld(positionsTopic, message) : bus->publishMove(cell, message);
}

bool ClusterLink::publishFrames(std::uint32_t number, bool change, std::string_view frames) {
    return send(change ? "change" : "chat", change ? Kind::Change : Kind::Chat, number, std::string(frames));
}

void ClusterLink::forget(std::uint32_t number) {
    std::lock_guard guard(sequenceLock);
    // `taken` is also used by onMove() on the bus's thread, hence the lock.
    taken.forget(number);
}

void ClusterLink::tick(std::chrono::steady_clock::time_point now) {
    send("heartbeat", Kind::Heartbeat, 0, std::string(1, '\0'));
    std::vector<std::uint32_t> gone;
    {
        std::lock_guard guard(rosterLock);
        // The numbers are collected under the lock and reported after it is released.
        gone = servers.sweep(now);
    }
    for (const std::uint32_t origin : gone)
        owner.onServerGone(origin);
}

void ClusterLink::heard(std::uint32_t origin) {
    bool fresh = false;
    {
        std::lock_guard guard(rosterLock);
        fresh = servers.heard(origin, ServerRoster::Clock::now());
    }
    if (fresh)
        owner.onServerHeard(origin);
}

void ClusterLink::onMove(std::string_view message) {
    auto envelope = BusEnvelope::decode(message);
    if (!envelope || envelope->kind != Kind::Move || envelope->origin == settings.origin)
        return;
    std::string_view body = envelope->body;
    if (body.empty())
        return;
    const auto bands = static_cast<std::uint8_t>(body[0]);
    body.remove_prefix(1);
    float x = 0, y = 0;
    if (!takeFloat(body, x) || !takeFloat(body, y))
        return;
    {
        // The sequence is taken only once the body has been read, so a truncated move does not use
        // up its number.
        std::lock_guard guard(sequenceLock);
        if (!taken.take(envelope->player, envelope->sequence))
            return;
    }
    owner.onRemoteMove(envelope->player, {(bands & 1) != 0, (bands & 2) != 0, (bands & 4) != 0}, x, y, body);
}

void ClusterLink::onWorld(std::string_view topic, std::string_view message) {
    auto envelope = BusEnvelope::decode(message);
    if (!envelope || envelope->origin == settings.origin || envelope->origin == 0)
        return;
    // Returns before heard(), so these moves do not count as a sign of life.
    if (topic == positionsTopic)
        return onMove(message);
    const std::uint32_t origin = envelope->origin;
    std::string_view body = envelope->body;
    // Handled ahead of heard(), which would otherwise list the leaving server as alive again.
    if (envelope->kind == Kind::Heartbeat && !body.empty() && body[0] == '\1') {
        {
            std::lock_guard guard(rosterLock);
            servers.forget(origin);
        }
        owner.onServerGone(origin);
        return;
    }
    // Anything a server says shows it is alive.
    heard(origin);
    switch (envelope->kind) {
    case Kind::Join: {
        ClusterPlayer player{envelope->player, {}, 0, 0};
        if (!takeFloat(body, player.x) || !takeFloat(body, player.y) || body.empty())
            return;
        const bool justJoined = body[0] != '\0';
        player.name = std::string(body.substr(1));
        owner.onRemoteJoin(origin, player, justJoined);
        break;
    }
    case Kind::Quit:
        owner.onRemoteQuit(origin, envelope->player);
        break;
    case Kind::Roster:
        owner.onRemoteRoster(origin, readRoster(body));
        break;
    case Kind::Chat:
    case Kind::Change:
        owner.onRemoteFrames(envelope->player, envelope->kind == Kind::Change, body);
        break;
    // A heartbeat has done its work in heard(), and moves are read only from their own topic.
    case Kind::Move:
    case Kind::Heartbeat:
        break;
    }
}

} // namespace LUM::Server
