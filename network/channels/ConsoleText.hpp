#pragma once
// Text from the network on its way to the console: UTF-8, with control characters shown as '?' so
// that a name cannot move the cursor, clear the screen or retitle the terminal.

#include <SFML/System/String.hpp>
#include <string>

namespace LUM::Network::Channels {

[[nodiscard]] std::string toConsoleText(const sf::String& text);

} // namespace LUM::Network::Channels
