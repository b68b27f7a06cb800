/*
 * Tests whole code points before any encoding, because UTF-8 uses the bytes 0x80 to 0x9F inside
 * ordinary characters: U+00C0 becomes C3 80.
 */
#include "network/channels/ConsoleText.hpp"

namespace LUM::Network::Channels {

bool isControlCharacter(sf::Uint32 c) {
    // Newline and tab count as control characters too; 0xA0 is the first value above the C1 range
    // that passes.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

std::string toConsoleText(const sf::String& text) {
    sf::String shown = text;
    for (std::size_t i = 0; i < shown.getSize(); ++i) {
        if (isControlCharacter(shown[i])) {
            shown[i] = U'?';
        }
    }
    const auto utf8 = shown.toUtf8();
    return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
}

sf::String withoutControlCharacters(const sf::String& text) {
    sf::String kept;
    for (const sf::Uint32 c : text) {
        if (!isControlCharacter(c)) {
            kept += c;
        }
    }
    return kept;
}

} // namespace LUM::Network::Channels
