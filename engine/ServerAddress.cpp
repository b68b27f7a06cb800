/*
 * Turns typed text into host and port pairs, throwing with the offending text at the first fault.
 * parse() handles one address; parseList() cuts its text with splitList() and passes each entry to
 * parse(), adding the entry's place to any error. A list is returned whole or not at all.
 */
#include "engine/ServerAddress.hpp"

#include <charconv>
#include <stdexcept>
#include <string>

namespace Vesk {

ServerAddress ServerAddress::parse(const std::string& text, unsigned short defaultPort) {
    ServerAddress address;
    address.port = defaultPort;
    // With no colon this is npos, and the substr() below then takes the whole text as the host.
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
    // from_chars() accepts neither a leading space nor a plus sign and stops at the first
    // character that is no digit, so "80x" fails on end != last. "70000" parses but is out of
    // range, and "host:" has no digits at all.
    if (portText.empty() || error != std::errc() || end != last || value < 1 || value > 65535)
        throw std::runtime_error("Invalid server port \"" + portText + "\" in \"" + text +
                                 "\": it must be a number from 1 to 65535");
    address.port = static_cast<unsigned short>(value);
    return address;
}

std::vector<std::string> ServerAddress::splitList(const std::string& text) {
    std::vector<std::string> entries;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        // After a trailing comma, from equals the text's length, which substr() allows: "a," gives
        // "a" and an empty entry.
        const std::string entry =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::size_t first = entry.find_first_not_of(" \t");
        // An entry of blanks alone has no first character to cut from, so it becomes empty.
        entries.push_back(first == std::string::npos
                              ? std::string()
                              : entry.substr(first, entry.find_last_not_of(" \t") - first + 1));
        if (comma == std::string::npos)
            return entries;
        from = comma + 1;
    }
}

std::vector<ServerAddress> ServerAddress::parseList(const std::string& text, unsigned short defaultPort) {
    // A single address goes to parse() untrimmed, so spaces around it are refused, and its errors
    // mention no list.
    if (text.find(',') == std::string::npos)
        return {parse(text, defaultPort)};
    const std::vector<std::string> entries = splitList(text);
    std::vector<ServerAddress> addresses;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Places count from 1, as a player would: the second entry is "address 2".
        const std::string where = "address " + std::to_string(i + 1) + " of the list \"" + text + "\"";
        if (entries[i].empty())
            throw std::runtime_error("Invalid server list: " + where + " is empty");
        try {
            addresses.push_back(parse(entries[i], defaultPort));
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(std::string(error.what()) + " (" + where + ")");
        }
    }
    return addresses;
}

} // namespace Vesk
