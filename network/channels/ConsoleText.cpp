#include "network/channels/ConsoleText.hpp"

namespace LUM::Network::Channels {

std::string toConsoleText(const sf::String& text) {
    sf::String shown = text;
    for (std::size_t i = 0; i < shown.getSize(); ++i) {
        const sf::Uint32 c = shown[i];
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            shown[i] = U'?';
    }
    const auto utf8 = shown.toUtf8();
    return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
}

} // namespace LUM::Network::Channels
