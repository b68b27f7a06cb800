#include "server/Secrets.hpp"

#include <cctype>

namespace LUM::Server {

namespace {

constexpr std::string_view mask = "***";

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The `password` keyword in key-value pairs or a URI's query: its value ends
// at a space or an '&', or is quoted with ' (a \' inside stays part of it).
std::string maskKeyword(std::string text) {
    constexpr std::string_view keyword = "password";
    for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
        const bool starts = at == 0 || isSpace(text[at - 1]) || text[at - 1] == '?' || text[at - 1] == '&';
        std::size_t i = at + keyword.size();
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (!starts || i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        std::size_t end = i;
        if (end < text.size() && text[end] == '\'') {
            ++end;
            while (end < text.size() && text[end] != '\'')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
        } else {
            while (end < text.size() && !isSpace(text[end]) && text[end] != '&')
                ++end;
        }
        text.replace(i, end - i, mask);
        at = i;
    }
    return text;
}

} // namespace

std::string withoutPassword(std::string_view location) {
    std::string text(location);
    // A list of URIs (as NATS takes them) has a user information in each.
    for (std::size_t scheme = text.find("://"); scheme != std::string::npos;
         scheme = text.find("://", scheme + 3)) {
        const std::size_t start = scheme + 3;
        const std::size_t end = std::min(text.find_first_of("/?#,", start), text.size());
        const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at == std::string::npos || at < start)
            continue;
        if (const std::size_t colon = text.find(':', start); colon < at)
            text.replace(colon + 1, at - colon - 1, mask);
    }
    return maskKeyword(std::move(text));
}

} // namespace LUM::Server
