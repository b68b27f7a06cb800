/*
 * Turns raw UTF-8 bytes into code points and back, so that names and chat are judged by character
 * and not by byte. The public functions other than cutAtCharacter walk the text with decode, which
 * moves the position on by at least one byte, so their loops end on any input. Each then chooses
 * what to do with a broken byte: refuse the text, copy it, drop it or escape it. No state is kept
 * between calls.
 */
#include "server/TextRules.hpp"

#include <cstdint>
#include <cstdio>

namespace LUM::Server::TextRules {

namespace {

// Lies above 0x10FFFF, so no decoded character can equal it. isControl is false for it, so callers
// test for both.
constexpr char32_t invalid = 0xFFFFFFFF;

// Decodes the character at `pos` and moves past it; a malformed sequence
// (overlong, surrogate, out of range, truncated) yields `invalid` and moves one byte.
char32_t decode(std::string_view text, std::size_t& pos) {
    // The caller makes sure that `pos` is inside the text.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return invalid;
    }
    if (pos + extra >= text.size()) {
        ++pos;
        return invalid;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Skipping only the lead byte lets the next one be read afresh: in E2 41 the E2 is
            // invalid, but the 'A' after it survives.
            ++pos;
            return invalid;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // `min` catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return invalid;
    }
    pos += extra + 1;
    return cp;
}

bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Covers Latin, Greek and Cyrillic ranges; other characters come back unchanged. Each mapping
// keeps the encoded length.
char32_t toLower(char32_t cp) {
    if ((cp >= U'A' && cp <= U'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7))
        return cp + 0x20;
    if (cp == 0x178)
        return 0xFF;
    // Here capitals are even and their small letters the next odd number: 0x100 becomes 0x101, and
    // 0x101 stays.
    if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177))
        return cp | 1;
    // Here the capitals are odd instead, so 0x139 becomes 0x13A and 0x13A stays.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
        return (cp & 1) ? cp + 1 : cp;
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2)
        return cp + 0x20;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 0x20;
    // These capitals sit 0x50 below their small letters: 0x401 becomes 0x451.
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    return cp;
}

void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// The limit counts code points, so 24 four-byte characters, 96 bytes, still pass. An empty name
// fails on the count.
bool isValidName(std::string_view name) {
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t cp = decode(name, pos);
        if (cp == invalid || isControl(cp))
            return false;
        ++characters;
    }
    return characters >= 1 && characters <= 24;
}

std::string nameKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const char32_t cp = decode(name, pos);
        if (cp == invalid)
            key.append(name.substr(start, pos - start));
        else
            encode(toLower(cp), key);
    }
    return key;
}

std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // The text is longer than `maxBytes` here, so text[end] exists. Cutting C3 A9 at 1 finds A9, a
    // continuation byte, and steps back to 0, giving an empty view.
    std::size_t end = maxBytes;
    // The first byte left out must not continue a character that was kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string chatLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = decode(text, pos);
        if (cp == U'\t' || cp == U'\n' || cp == U'\r')
            out += ' ';
        else if (cp != invalid && !isControl(cp))
            out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = decode(text, pos);
        if (cp != invalid && !isControl(cp)) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        // An escape takes four characters and the closing null.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(text[start])));
        out += escape;
        // A control character from 0x80 up has two bytes, and both are shown: C2 85 becomes
        // \xC2\x85. After an invalid byte there is nothing more to show, since decode moved by
        // one.
        if (cp != invalid)
            for (std::size_t i = start + 1; i < pos; ++i) {
                std::snprintf(escape, sizeof escape, "\\x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(text[i])));
                out += escape;
            }
    }
    return out;
}

} // namespace LUM::Server::TextRules
