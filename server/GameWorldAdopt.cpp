/*
 * Replays encoded frames onto the tree, road and rope state that the lock guards. adopt holds the
 * lock for the whole buffer and cuts it into packets; adoptFrame reads a packet's channel and kind
 * and applies what it carries. Trees and tiles this map lacks are skipped. The cached greeting is
 * dropped last, so the next one is encoded from the new state.
 */
#include "server/GameWorld.hpp"
#include "server/Protocol.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// What another server of the same world accepted, taken from the frames it
// told its players: the same state, without the checks (that server made
// them) and without the store (that server keeps it).

namespace LUM::Server {

namespace W = Network::WorldMessages;

void GameWorld::adopt(std::string_view frames) {
    std::lock_guard guard(lock);
    Network::Packet packet;
    while (!frames.empty()) {
        std::size_t size = 0;
        const auto extracted = Network::Packet::extract(frames, packet, size);
        // A size of zero would remove nothing from the buffer and loop for ever, so it ends the
        // walk as an unfinished tail does.
        if (extracted == Network::Packet::Extract::Incomplete || size == 0)
            break;
        frames.remove_prefix(size);
        if (extracted != Network::Packet::Extract::Ok)
            continue;
        try {
            adoptFrame(packet);
        } catch (const std::runtime_error&) {
            // A frame cut short changes nothing; the ones after it still count.
        }
    }
    encoded.reset();
}

void GameWorld::adoptFrame(Network::Packet& packet) {
    if (packet.getChannel() == Protocol::coreChannel) {
        std::uint8_t messageClass = 0;
        std::uint16_t type = 0;
        std::uint32_t entity = 0;
        std::string name;
        packet >> messageClass >> type >> entity;
        packet.readUtf8String8(name);
        if (name == Protocol::felledTreeMessage)
            if (Tree* tree = find(entity))
                markFelled(entity, *tree);
        return;
    }
    if (packet.getChannel() != W::channel)
        return;
    switch (W::readKind(packet)) {
    case W::roadsKind:
        for (const W::RoadTile& tile : W::readRoads(packet)) {
            if (tile.x >= map.getWidth() || tile.y >= map.getHeight())
                continue;
            std::uint8_t& lies = roads[tile.x + static_cast<std::size_t>(tile.y) * map.getWidth()];
            // Counts real changes only, so a repeated frame leaves the total alone. Adding the
            // largest size_t wraps round to subtract one: 5 becomes 4.
            if ((lies != 0) != tile.laid)
                roadCount += tile.laid ? 1 : static_cast<std::size_t>(-1);
            lies = tile.laid ? 1 : 0;
        }
        break;
    case W::choppingKind: {
        const W::Chopping chopping = W::readChopping(packet);
        if (Tree* tree = find(chopping.tree); tree != nullptr && !tree->felled) {
            tree->chopper = chopping.player;
            // clamp would let NaN through, so non-finite progress becomes 0; 1.7 becomes 1.
            tree->progress = std::isfinite(chopping.progress) ? std::clamp(chopping.progress, 0.0f, 1.0f) : 0;
            tree->chopFrom = Clock::now();
        }
        break;
    }
    case W::treeKind: {
        const W::TreeState state = W::readTreeState(packet);
        if (Tree* tree = find(state.tree)) {
            // Can set stripped but not clear it, unlike the log frame below, which assigns it
            // either way.
            tree->stripped = tree->stripped || (state.flags & W::treeStripped) != 0;
            if ((state.flags & W::treeFelled) != 0)
                markFelled(state.tree, *tree);
        }
        break;
    }
    case W::logKind: {
        const W::LogState state = W::readLogState(packet);
        Tree* tree = find(state.tree);
        if (tree == nullptr || !std::isfinite(state.position.x) || !std::isfinite(state.position.y))
            break;
        // Marked before the fields below are set, so the frame's values are the ones that stand.
        markFelled(state.tree, *tree);
        tree->trimmed = (state.flags & W::logTrimmed) != 0;
        tree->stripped = (state.flags & W::logStripped) != 0;
        tree->log = {state.position.x, state.position.y, 0.0f};
        tree->moved = true;
        tree->dragger = state.dragger;
        // Dropping old entries first keeps one per log: if 4 held it and the frame names 7, only
        // 7's pair remains.
        std::erase_if(held, [&](const auto& h) { return h.second == state.tree; });
        if (state.dragger != 0)
            held.emplace_back(state.dragger, state.tree);
        break;
    }
    default:
        break;
    }
}

} // namespace LUM::Server
