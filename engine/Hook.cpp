/*
 * Counts every call before running the given function with the stored engine, so an empty function
 * still counts.
 */
#include "engine/Hook.hpp"

#include <utility>

namespace Vesk {

Hook::Hook(Engine& engine, std::string name, std::string description)
    : engine(engine), name(std::move(name)), description(std::move(description)) {}

void Hook::call(const std::function<void(Engine&)>& fn) {
    ++callCount;
    if (fn)
        fn(engine);
}

} // namespace Vesk
