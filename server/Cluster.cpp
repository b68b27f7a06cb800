#include "server/Protocol.hpp"
#include "server/Secrets.hpp"
#include "server/Server.hpp"

#include <asio/post.hpp>
#include <cassert>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_set>

// The world's other servers: what this server's players do goes on the bus,
// and what the others' players do comes from it and reaches this server's
// players through the same hand-outs and bands as a relay of their own.

namespace LUM::Server {

namespace {

constexpr Audience everyone{true, true, true};

// How often the cluster's timer runs: the cells subscribed to follow the
// players this often; heartbeats, the store's upkeep and rosters go out
// every so many of its turns.
constexpr auto clusterInterval = std::chrono::milliseconds(100);
constexpr unsigned heartbeatTurns = ClusterLink::heartbeatInterval / clusterInterval;
constexpr unsigned maintainTurns = 10;
constexpr unsigned rosterTurns = 50;
// Beyond the far band: a player walks this far before the next turn of the
// timer, and the subscription takes a moment to reach NATS.
constexpr float subscriptionMargin = 500.0f;

} // namespace

void Server::startCluster() {
    ClusterLink::Settings settings;
    settings.url = config.cluster;
    settings.prefix = config.clusterPrefix;
    settings.origin = store.getServerNumber();
    settings.silence = config.clusterSilence;
    cluster = std::make_unique<ClusterLink>(std::move(settings), static_cast<ClusterOwner&>(*this));
    storeWork = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        storeContext->get_executor());
    storeThread = std::thread([this] { storeContext->run(); });
    print("Serving the world with the other servers on the bus at '" + withoutPassword(config.cluster) +
          "' as server " + std::to_string(store.getServerNumber()));
    // The others answer this server's first heartbeat with their rosters,
    // which a joiner's greeting should hold.
    cluster->tick(Session::Clock::now());
    std::this_thread::sleep_for(config.clusterSettle);
    after(clusterTimer, clusterInterval, &Server::clusterTick);
}

void Server::clusterTick() {
    ++clusterTicks;
    const auto now = Session::Clock::now();
    if (clusterTicks % heartbeatTurns == 0)
        cluster->tick(now);
    if (clusterTicks % rosterTurns == 0)
        publishRoster();
    if (clusterTicks % maintainTurns == 0)
        asio::post(*storeContext, [this] {
            try {
                store.maintain();
                if (!storeHealthy.exchange(true))
                    print("The world store answers again: changes are taken again");
            } catch (const std::runtime_error& error) {
                if (storeHealthy.exchange(false))
                    print(std::string(error.what()) + "; changes are refused until it answers");
            }
        });
    // The cells in view or in the far band of a player here, and a margin.
    std::vector<Bus::Cell> cells;
    if (config.interest) {
        const int columns = grid.getColumns();
        std::vector<bool> wanted(static_cast<std::size_t>(columns) * static_cast<std::size_t>(columns));
        const float reachX =
            config.viewHalfWidth + config.interestMargin + config.horizon + subscriptionMargin;
        const float reachY =
            config.viewHalfHeight + config.interestMargin + config.horizon + subscriptionMargin;
        {
            std::shared_lock lock(playersLock);
            for (const auto& player : players) {
                const Vesk::Math::Vector3 at = player->getPosition();
                for (int row = grid.column(at.y - reachY); row <= grid.column(at.y + reachY); ++row)
                    for (int col = grid.column(at.x - reachX); col <= grid.column(at.x + reachX); ++col)
                        wanted[static_cast<std::size_t>(row * columns + col)] = true;
            }
        }
        for (int i = 0; i < columns * columns; ++i)
            if (wanted[static_cast<std::size_t>(i)])
                cells.push_back({i % columns, i / columns});
    }
    cluster->setCells(cells);
    after(clusterTimer, clusterInterval, &Server::clusterTick);
}

bool Server::mayChange() const {
    return cluster == nullptr || (cluster->isConnected() && storeHealthy.load());
}

void Server::publishMove(const Session& session, const std::string& frame, Audience audience) {
    if (!cluster || !spots[session.getSpot()].announced)
        return;
    const Vesk::Math::Vector3 at = session.getPosition();
    cluster->publishMove({grid.column(at.x), grid.column(at.y)}, session.getNumber(), audience, at.x, at.y,
                         frame);
}

void Server::publishFrames(const Session& session, bool change, const std::string& frames) {
    // Lines, like moves, reach the others once they were told the sender joined.
    if (!cluster || (!change && !spots[session.getSpot()].announced))
        return;
    cluster->publishFrames(session.getNumber(), change, frames);
}

void Server::publishRoster() {
    if (!cluster)
        return;
    std::vector<ClusterPlayer> listed;
    {
        std::shared_lock lock(playersLock);
        listed.reserve(players.size());
        for (const auto& player : players)
            if (spots[player->getSpot()].announced) {
                const Vesk::Math::Vector3 at = player->getPosition();
                listed.push_back({player->getNumber(), player->getName(), at.x, at.y});
            }
    }
    cluster->publishRoster(listed);
}

void Server::relayRemote(Worker& worker, std::string_view frame, float x, float y, Audience audience) {
    assert(worker.onItsThread() && playersLock.held());
    if (!worker.handOutScheduled)
        scheduleHandOut(worker);
    // A move heard on the bus is timed from when this server heard it, as its own players' are from
    // when they were read.
    const Session::Clock::time_point received =
        worker.timing != nullptr ? Session::Clock::now() : Session::Clock::time_point{};
    worker.relayed.push_back(
        {nullptr, worker.block.size(), frame.size(), audience, joins.load(), received, x, y});
    worker.block.append(frame);
}

void Server::onRemoteJoin(std::uint32_t origin, const ClusterPlayer& player, bool justJoined) {
    Worker& worker = workerFor(player.number);
    asio::post(worker.getContext(), [this, origin, player, justJoined] {
        if (running)
            remoteJoined(origin, player, justJoined);
    });
}

void Server::remoteJoined(std::uint32_t origin, const ClusterPlayer& player, bool justJoined) {
    std::unique_lock lock(playersLock);
    auto [at, fresh] = remotes.try_emplace(player.number);
    if (!fresh)
        return;
    at->second = std::make_unique<Remote>();
    Remote& remote = *at->second;
    remote.origin = origin;
    remote.name = player.name;
    remote.x = player.x;
    remote.y = player.y;
    ++rosterVersion;
    countPlayers();
    relayRemote(workerFor(player.number),
                Protocol::playerInfo(player.number, player.name, {player.x, player.y, 0}, justJoined),
                player.x, player.y, everyone);
}

void Server::onRemoteQuit(std::uint32_t origin, std::uint32_t number) {
    asio::post(workerFor(number).getContext(), [this, origin, number] {
        if (running)
            remoteQuit(origin, number);
    });
}

void Server::remoteQuit(std::uint32_t origin, std::uint32_t number) {
    std::unique_lock lock(playersLock);
    const auto found = remotes.find(number);
    if (found == remotes.end() || found->second->origin != origin)
        return;
    const float x = found->second->x.load(), y = found->second->y.load();
    remotes.erase(found);
    ++rosterVersion;
    countPlayers();
    cluster->forget(number);
    // A player whose server died still held its log and its axe here.
    relayRemote(workerFor(number), world.left(number) + Protocol::playerQuit(number), x, y, everyone);
}

void Server::onRemoteRoster(std::uint32_t origin, std::vector<ClusterPlayer> listed) {
    std::unordered_set<std::uint32_t> numbers;
    for (const ClusterPlayer& player : listed) {
        numbers.insert(player.number);
        onRemoteJoin(origin, player, false);
    }
    std::vector<std::uint32_t> gone;
    {
        std::shared_lock lock(playersLock);
        for (const auto& [number, remote] : remotes)
            if (remote->origin == origin && !numbers.contains(number))
                gone.push_back(number);
    }
    for (const std::uint32_t number : gone)
        onRemoteQuit(origin, number);
}

void Server::onRemoteMove(std::uint32_t number, Audience audience, float x, float y, std::string_view frame) {
    Worker& worker = workerFor(number);
    asio::post(worker.getContext(), [this, &worker, number, audience, x, y, frame = std::string(frame)] {
        if (!running)
            return;
        std::shared_lock lock(playersLock);
        const auto found = remotes.find(number);
        // Not (or no longer) known here: its join is on its way, or it left.
        if (found == remotes.end())
            return;
        found->second->x.store(x, std::memory_order_relaxed);
        found->second->y.store(y, std::memory_order_relaxed);
        relayRemote(worker, frame, x, y, audience);
    });
}

void Server::onRemoteFrames(std::uint32_t number, bool change, std::string_view frames) {
    Worker& worker = workerFor(number);
    asio::post(worker.getContext(), [this, &worker, number, change, frames = std::string(frames)] {
        if (!running)
            return;
        // Under the table's shared side, as a change of this server's own:
        // a greeting either holds it or is followed by it.
        std::shared_lock lock(playersLock);
        if (change)
            world.adopt(frames);
        const auto found = remotes.find(number);
        const float x = found != remotes.end() ? found->second->x.load() : 0;
        const float y = found != remotes.end() ? found->second->y.load() : 0;
        relayRemote(worker, frames, x, y, everyone);
    });
}

void Server::onServerHeard(std::uint32_t origin) {
    asio::post(io, [this, origin] {
        if (!running)
            return;
        print("Server " + std::to_string(origin) + " of the world is on the bus");
        publishRoster();
    });
}

void Server::onServerGone(std::uint32_t origin) {
    std::vector<std::uint32_t> gone;
    {
        std::shared_lock lock(playersLock);
        for (const auto& [number, remote] : remotes)
            if (remote->origin == origin)
                gone.push_back(number);
    }
    print("Server " + std::to_string(origin) + " of the world is gone, and its " +
          std::to_string(gone.size()) + (gone.size() == 1 ? " player" : " players") + " with it");
    for (const std::uint32_t number : gone)
        onRemoteQuit(origin, number);
}

void Server::onLink(bool up) {
    print(up ? "The bus is back: changes are taken again"
             : "Lost the bus: changes are refused until it is back");
    if (up)
        asio::post(io, [this] {
            // What was said while the link was down may be lost: the others
            // mend their copy of this server's players from its roster.
            if (running)
                publishRoster();
        });
}

} // namespace LUM::Server
