#include "engine/ServerAddress.hpp"

#include <charconv>
#include <stdexcept>

namespace Vesk {

ServerAddress ServerAddress::parse(const std::string& text, unsigned short defaultPort) {
    ServerAddress address;
    address.port = defaultPort;
    const std::size_t colon = text.rfind(':');
    address.host = text.substr(0, colon);
    if (address.host.empty() || address.host.find_first_of(" \t\r\n") != std::string::npos)
        throw std::runtime_error("Invalid server address \"" + text +
                                 "\": the host is empty or contains spaces");
    if (colon == std::string::npos)
        return address;
    const std::string portText = text.substr(colon + 1);
    unsigned long value = 0;
    const char* first = portText.data();
    const char* last = first + portText.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (portText.empty() || error != std::errc() || end != last || value < 1 || value > 65535)
        throw std::runtime_error("Invalid server port \"" + portText + "\" in \"" + text +
                                 "\": it must be a number from 1 to 65535");
    address.port = static_cast<unsigned short>(value);
    return address;
}

} // namespace Vesk
