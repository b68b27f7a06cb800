#include "server/Server.hpp"

// The server's figures for operators (see Metrics): where they are served,
// and the counts that need the server's own view of what happened.

namespace LUM::Server {

using Protocol::ClientMessage;

namespace {

Metrics::Change changeOf(ClientMessage::Kind kind) {
    switch (kind) {
    case ClientMessage::Kind::Chop:
        return Metrics::Change::Chop;
    case ClientMessage::Kind::Strip:
        return Metrics::Change::Strip;
    case ClientMessage::Kind::Trim:
        return Metrics::Change::Trim;
    case ClientMessage::Kind::Tie:
        return Metrics::Change::Tie;
    case ClientMessage::Kind::Untie:
        return Metrics::Change::Untie;
    default:
        return Metrics::Change::Road;
    }
}

} // namespace

void Server::startMetrics() {
    if (config.metrics.empty())
        return;
    metricsEndpoint = std::make_unique<MetricsEndpoint>(
        io, config.metrics, [this] { return metrics.render(playerCount.load(std::memory_order_relaxed)); });
    metricsEndpoint->start();
}

void Server::timeMoves() {
    // Timing moves costs a clock reading and a note per move and worker; only worth it when someone looks.
    if (!metricsEndpoint)
        return;
    for (auto& worker : workers)
        worker->timing = &metrics.shard(worker->getIndex());
    print("Figures for Prometheus at " + metricsEndpoint->getUrl());
}

void Server::countChange(const Session& session, const GameWorld::Outcome& outcome, Metrics::Change kind) {
    if (outcome.verdict == GameWorld::Outcome::Verdict::Accepted)
        Metrics::Shard::add(metrics.shard(session.getWorker()).changes[static_cast<std::size_t>(kind)], 1);
}

void Server::countChange(const Session& session, const GameWorld::Outcome& outcome,
                         ClientMessage::Kind kind) {
    countChange(session, outcome, changeOf(kind));
}

} // namespace LUM::Server
