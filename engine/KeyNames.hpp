#pragma once
// Names of keyboard keys and joystick axes as the binds text writes them, matching sf::Keyboard's and
// sf::Joystick's enumerator names.

#include <SFML/Window/Joystick.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Vesk::KeyNames {

// Empty for a name that is no key. Case matters ("LShift", not "lshift").
[[nodiscard]] std::optional<sf::Keyboard::Key> keyFromName(std::string_view name);
// "Unknown" for a key without a name.
[[nodiscard]] std::string nameOfKey(sf::Keyboard::Key key);
// "X", "Y", "Z", "R", "U", "V", "PovX", "PovY".
[[nodiscard]] std::optional<sf::Joystick::Axis> axisFromName(std::string_view name);

} // namespace Vesk::KeyNames
