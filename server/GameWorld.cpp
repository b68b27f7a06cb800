#include "server/GameWorld.hpp"

#include "server/Protocol.hpp"

#include <asio/post.hpp>
#include <stdexcept>
#include <utility>

namespace LUM::Server {

GameWorld::GameWorld(WorldStore& worldStore, asio::io_context& loop,
                     std::function<void(const std::string&)> onFailure)
    : store(worldStore), storeLoop(loop), fail(std::move(onFailure)), felled(store.getFelledTrees()),
      felledSet(felled.begin(), felled.end()) {}

bool GameWorld::fell(std::uint32_t entity) {
    if (entity == 0)
        return false;
    std::lock_guard guard(lock);
    if (!felledSet.insert(entity).second)
        return false;
    felled.push_back(entity);
    encoded.reset();
    // Posted under the lock, so the file has the trees in the order they fell.
    asio::post(storeLoop, [this, entity] {
        try {
            store.fellTree(entity);
        } catch (const std::runtime_error& error) {
            // The others still see the tree fall; only its memory across restarts is lost.
            fail(error.what());
        }
    });
    return true;
}

std::vector<std::uint32_t> GameWorld::getFelled() const {
    std::lock_guard guard(lock);
    return felled;
}

std::shared_ptr<const std::string> GameWorld::greeting() const {
    std::lock_guard guard(lock);
    if (encoded == nullptr) {
        auto frames = std::make_shared<std::string>();
        const std::string tree = Protocol::entityMessage(0, Protocol::felledTreeMessage);
        frames->reserve(tree.size() * felled.size());
        for (const std::uint32_t entity : felled)
            *frames += Protocol::entityMessage(entity, Protocol::felledTreeMessage);
        encoded = std::move(frames);
    }
    return encoded;
}

std::size_t GameWorld::getFelledCount() const {
    std::lock_guard guard(lock);
    return felled.size();
}

} // namespace LUM::Server
