#pragma once
// The game's six named inputs and their binds: the keyboard first, joystick 0
// as the second set. The player may rebind the keyboard keys in the settings.

#include <array>
#include <map>
#include <string>

namespace LUM::Binds {

inline constexpr std::array<const char*, 6> inputs{"Up", "Down", "Left", "Right", "Run", "Jump"};

[[nodiscard]] bool isInput(const std::string& name);

// The binds text for the input manager, with each key of `keys` (input name to
// key name) in place of its default key. Names must have been checked.
[[nodiscard]] std::string text(const std::map<std::string, std::string>& keys = {});

} // namespace LUM::Binds
