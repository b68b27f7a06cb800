/*
 * Turns an envelope into bytes and back, with put and get as mirror images, so the result does not
 * depend on the machine's byte order.
 */
#include "server/BusEnvelope.hpp"

namespace LUM::Server {

namespace {

// Lowest byte first: 0x01020304 goes out as 04 03 02 01.
void put(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Starts at the highest byte. The cast keeps bytes above 0x7F from being sign-extended; the
    // caller must make sure four bytes are there.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace

std::string BusEnvelope::encode() const {
    std::string out;
    out.reserve(headerSize + body.size());
    out.push_back(static_cast<char>(version));
    out.push_back(static_cast<char>(kind));
    put(out, origin);
    put(out, player);
    put(out, sequence);
    out += body;
    return out;
}

std::optional<BusEnvelope> BusEnvelope::decode(std::string_view bytes) {
    // The size is tested first, which covers each read below; an empty body is valid. Roster is
    // the bound because it is the last kind.
    if (bytes.size() < headerSize || static_cast<std::uint8_t>(bytes[0]) != version ||
        static_cast<std::uint8_t>(bytes[1]) > static_cast<std::uint8_t>(Kind::Roster))
        return std::nullopt;
    return BusEnvelope{static_cast<Kind>(bytes[1]), get(bytes, 2), get(bytes, 6), get(bytes, 10),
                       std::string(bytes.substr(headerSize))};
}

} // namespace LUM::Server
