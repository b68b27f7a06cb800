// The world as the server keeps it: where players start, how large the map
// is, and the lasting changes players made to it, with the world file
// following them. Safe to call from any thread; the file is written on the
// store loop only, in the order the changes were accepted.
#pragma once

#include "engine/Vector3.hpp"
#include "server/WorldStore.hpp"

#include <asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace LUM::Server {

class GameWorld final {
public:
    // Where every character starts, and the size of the map around it.
    static constexpr Vesk::Math::Vector3 startPosition{11520.0f, 11520.0f, 0.0f};
    static constexpr float mapExtent = 23040.0f;

    // `store` must outlive the world, and `storeLoop` must run until the
    // world file has every change; `fail` hears what a write could not keep.
    GameWorld(WorldStore& store, asio::io_context& storeLoop, std::function<void(const std::string&)> fail);

    // Records that `entity` fell. False when it had fallen already, or is no tree.
    bool fell(std::uint32_t entity);
    // The felled trees in the order they fell.
    [[nodiscard]] std::vector<std::uint32_t> getFelled() const;
    // The frames that tell a joining player the whole lasting world, encoded
    // once for every joiner until the world next changes.
    [[nodiscard]] std::shared_ptr<const std::string> greeting() const;
    [[nodiscard]] std::size_t getFelledCount() const;
    [[nodiscard]] const std::string& getStorePath() const { return store.getPath(); }

private:
    WorldStore& store;
    asio::io_context& storeLoop;
    std::function<void(const std::string&)> fail;
    mutable std::mutex lock;
    std::vector<std::uint32_t> felled;
    std::unordered_set<std::uint32_t> felledSet;
    // The last greeting encoded; null once the world has changed since.
    mutable std::shared_ptr<const std::string> encoded;
};

} // namespace LUM::Server
