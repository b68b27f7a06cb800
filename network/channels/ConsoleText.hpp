#pragma once
// Text from the network on its way to a terminal or the screen. Another player's name or chat line
// must never move the cursor, clear the screen or retitle the terminal: on the console each control
// character shows as '?', and a chat line loses them altogether before anyone stores or draws it.

#include <SFML/System/String.hpp>
#include <string>

namespace LUM::Network::Channels {

// The C0 set, DEL and the C1 set (which holds the 8-bit escape introducers).
[[nodiscard]] bool isControlCharacter(sf::Uint32 c);

// UTF-8, with every control character shown as '?'.
[[nodiscard]] std::string toConsoleText(const sf::String& text);

// The text with every control character removed.
[[nodiscard]] sf::String withoutControlCharacters(const sf::String& text);

} // namespace LUM::Network::Channels
