/*
 * Builds message payloads, reads them back, and turns packets into wire frames and back. Every
 * writer ends in append, which grows the payload, the length and the count of unread bytes
 * together; every reader goes through take or takeBytes, which check that count before they move
 * the cursor. Writing does not update the CRC field, so a sender calls computeCrc after the last
 * write and before serialize or appendFrame. A receiver calls extract, which replaces the packet's
 * contents and rewinds it.
 */
#include "network/Packet.hpp"

#include "engine/CRC32.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace LUM::Network {

namespace {

const char* const readFailed = "Packet reading failed!";

// Longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence. A sequence is at
// most four bytes, so at most three continuation bytes are stepped over; past that the input is not
// UTF-8 and is cut where the limit falls.
std::size_t utf8Cut(std::string_view bytes, std::size_t limit) {
    // Past this test bytes[limit] exists, so the loop can look at the first byte that would be
    // left out.
    if (bytes.size() <= limit)
        return bytes.size();
    std::size_t cut = limit;
    for (int step = 0; step < 3 && cut > 0; ++step) {
        // A byte of the form 10xxxxxx continues a sequence, so cutting in front of it would split
        // a character. With limit 255 and a two-byte character at 254 and 255, the cut steps back
        // to 254 and the character is left out whole.
        if ((static_cast<unsigned char>(bytes[cut]) & 0xC0u) != 0x80u)
            return cut;
        --cut;
    }
    // The loop has tested limit, limit - 1 and limit - 2; this tests limit - 3, where the lead
    // byte of a four-byte character would be.
    return (static_cast<unsigned char>(bytes[cut]) & 0xC0u) != 0x80u ? cut : limit;
}

std::string toUtf8(const sf::String& text) {
    const auto encoded = text.toUtf8();
    return {reinterpret_cast<const char*>(encoded.data()), encoded.size()};
}

// Shifts make the result independent of the host's byte order and of alignment: 78 56 34 12 gives
// 0x12345678.
std::uint32_t readLe32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Writes the CRC to bytes 0 to 3, the length to bytes 4 to 6 and the channel to byte 7. Length
// bits above the 24th have no place here; 0x012345 goes out as 45 23 01.
void appendHeader(std::string& out, std::uint32_t crc, std::uint32_t length, std::uint8_t channel) {
    const char header[Packet::headerSize] = {
        static_cast<char>(crc & 0xFFu),
        static_cast<char>((crc >> 8) & 0xFFu),
        static_cast<char>((crc >> 16) & 0xFFu),
        static_cast<char>((crc >> 24) & 0xFFu),
        static_cast<char>(length & 0xFFu),
        static_cast<char>((length >> 8) & 0xFFu),
        static_cast<char>((length >> 16) & 0xFFu),
        static_cast<char>(channel),
    };
    out.append(header, sizeof header);
}

} // namespace

// The member payload is declared before remaining, so it is already filled when its size is read
// here. readPos keeps its default of 0.
Packet::Packet(const Packet& other)
    : crc(other.crc), length(other.length), channel(other.channel), payload(other.payload),
      remaining(static_cast<std::uint32_t>(payload.size())) {}

Packet::Packet(Packet&& other) noexcept
    : crc(std::exchange(other.crc, 0)), length(std::exchange(other.length, 0)),
      channel(std::exchange(other.channel, 0)), payload(std::move(other.payload)),
      remaining(static_cast<std::uint32_t>(payload.size())) {
    // The standard leaves a moved-from string in an unspecified state, so it is cleared
    // explicitly; rewinding then brings the source's cursor and unread count to 0.
    other.payload.clear();
    other.rewind();
}

Packet& Packet::operator=(const Packet& other) {
    if (this != &other) {
        crc = other.crc;
        length = other.length;
        channel = other.channel;
        payload = other.payload;
        rewind();
    }
    return *this;
}

Packet& Packet::operator=(Packet&& other) noexcept {
    // Without this test, assigning a packet to itself would zero its fields and clear its payload.
    if (this != &other) {
        crc = std::exchange(other.crc, 0);
        length = std::exchange(other.length, 0);
        channel = std::exchange(other.channel, 0);
        payload = std::move(other.payload);
        other.payload.clear();
        other.rewind();
        rewind();
    }
    return *this;
}

// Restores the rule that readPos + remaining equals the payload size, which append and take both
// preserve.
void Packet::rewind() {
    readPos = 0;
    remaining = static_cast<std::uint32_t>(payload.size());
}

// Leaves the cursor alone, so bytes written after some reads simply become readable behind the
// unread ones.
void Packet::append(const void* data, std::size_t size) {
    payload.append(static_cast<const char*>(data), size);
    length += static_cast<std::uint32_t>(size);
    remaining += static_cast<std::uint32_t>(size);
}

void Packet::take(void* data, std::size_t size) {
    // The test comes before the copy, so a failed read changes neither the cursor nor the caller's
    // value.
    if (remaining < size)
        throw std::runtime_error(readFailed);
    std::memcpy(data, payload.data() + readPos, size);
    readPos += size;
    remaining -= static_cast<std::uint32_t>(size);
}

Packet& Packet::operator<<(std::uint8_t value) {
    append(&value, 1);
    return *this;
}

Packet& Packet::operator<<(std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFFu),
                                    static_cast<unsigned char>(value >> 8)};
    append(bytes, sizeof bytes);
    return *this;
}

Packet& Packet::operator<<(std::uint32_t value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value & 0xFFu), static_cast<unsigned char>((value >> 8) & 0xFFu),
        static_cast<unsigned char>((value >> 16) & 0xFFu), static_cast<unsigned char>(value >> 24)};
    append(bytes, sizeof bytes);
    return *this;
}

// Sends the float's bit pattern as an integer: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
Packet& Packet::operator<<(float value) {
    return *this << std::bit_cast<std::uint32_t>(value);
}

Packet& Packet::operator<<(const Vesk::Math::Vector3& value) {
    return *this << value.x << value.y << value.z;
}

Packet& Packet::writeString8(const sf::String& text) {
    return writeUtf8String8(toUtf8(text));
}

Packet& Packet::writeString16(const sf::String& text) {
    return writeUtf8String16(toUtf8(text));
}

Packet& Packet::writeUtf8String8(std::string_view utf8) {
    // Cutting first keeps the count within one byte. 300 ASCII bytes become a count of 255 and 255
    // bytes; casting 300 itself would give 44.
    const std::size_t size = utf8Cut(utf8, maxString8Bytes);
    *this << static_cast<std::uint8_t>(size);
    append(utf8.data(), size);
    return *this;
}

Packet& Packet::writeUtf8String16(std::string_view utf8) {
    const std::size_t size = utf8Cut(utf8, maxString16Bytes);
    *this << static_cast<std::uint16_t>(size);
    append(utf8.data(), size);
    return *this;
}

Packet& Packet::operator>>(std::uint8_t& value) {
    take(&value, 1);
    return *this;
}

Packet& Packet::operator>>(std::uint16_t& value) {
    unsigned char bytes[2];
    take(bytes, sizeof bytes);
    value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return *this;
}

Packet& Packet::operator>>(std::uint32_t& value) {
    unsigned char bytes[4];
    take(bytes, sizeof bytes);
    value = readLe32(bytes);
    return *this;
}

Packet& Packet::operator>>(float& value) {
    std::uint32_t bits = 0;
    *this >> bits;
    value = std::bit_cast<float>(bits);
    return *this;
}

Packet& Packet::operator>>(Vesk::Math::Vector3& value) {
    // All twelve bytes are checked first, so a short vector leaves the cursor where it was.
    unsigned char bytes[12];
    take(bytes, sizeof bytes);
    value.x = std::bit_cast<float>(readLe32(bytes));
    value.y = std::bit_cast<float>(readLe32(bytes + 4));
    value.z = std::bit_cast<float>(readLe32(bytes + 8));
    return *this;
}

Packet& Packet::readString8(sf::String& text) {
    std::uint8_t size = 0;
    *this >> size;
    return readBytesAsString(text, size);
}

Packet& Packet::readString16(sf::String& text) {
    std::uint16_t size = 0;
    *this >> size;
    return readBytesAsString(text, size);
}

Packet& Packet::readBytesAsString(sf::String& text, std::size_t size) {
    // Taken before text is assigned, so when bytes are missing text keeps its old value.
    const std::string_view bytes = takeBytes(size);
    text = sf::String::fromUtf8(bytes.begin(), bytes.end());
    return *this;
}

Packet& Packet::readUtf8String8(std::string& utf8) {
    std::uint8_t size = 0;
    *this >> size;
    // The assignment copies the bytes, so utf8 does not depend on the packet afterwards.
    utf8 = takeBytes(size);
    return *this;
}

Packet& Packet::readUtf8String16(std::string& utf8) {
    std::uint16_t size = 0;
    *this >> size;
    utf8 = takeBytes(size);
    return *this;
}

// The view points into payload and holds only until the payload is changed, moved or destroyed;
// the readers here copy or decode it at once.
std::string_view Packet::takeBytes(std::size_t size) {
    if (remaining < size)
        throw std::runtime_error(readFailed);
    const std::string_view bytes(payload.data() + readPos, size);
    readPos += size;
    remaining -= static_cast<std::uint32_t>(size);
    return bytes;
}

std::uint32_t Packet::crc32(const void* data, std::size_t size) {
    // The standard polynomial, which the engine's CRC-32 defaults to; const use is thread-safe.
    static const Vesk::FastMath::CRC32 calculator;
    return calculator.calculateCRC(data, size);
}

// Covers the payload only, not the length or channel, so setChannel may still be called
// afterwards.
void Packet::computeCrc() {
    crc = crc32(payload.data(), payload.size());
}

std::string Packet::serialize() const {
    std::string frame;
    frame.reserve(headerSize + payload.size());
    appendFrame(frame);
    return frame;
}

// Writes the stored CRC as it stands and adds to whatever out already holds.
void Packet::appendFrame(std::string& out) const {
    appendHeader(out, crc, length & maxPayloadSize, channel);
    out.append(payload);
}

std::uint32_t Packet::announcedLength(std::string_view buffer) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    return static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8 |
           static_cast<std::uint32_t>(bytes[6]) << 16;
}

Packet::Extract Packet::extract(std::string_view buffer, Packet& packet, std::size_t& frameSize) noexcept {
    if (buffer.size() < headerSize)
        return Extract::Incomplete;
    const std::uint32_t size = announcedLength(buffer);
    // The announced size has 24 bits, so the sum is at most 16,777,223 and cannot overflow. On
    // Incomplete, frameSize and packet are left as they were.
    if (buffer.size() < headerSize + size)
        return Extract::Incomplete;
    // Set before the CRC is checked, so that the caller can also step over a bad frame and go on
    // with the next one.
    frameSize = headerSize + size;
    const std::uint32_t announcedCrc = readLe32(reinterpret_cast<const unsigned char*>(buffer.data()));
    const std::string_view body = buffer.substr(headerSize, size);
    if (crc32(body.data(), body.size()) != announcedCrc)
        return Extract::BadCrc;
    // Copying the body may throw, so it comes before the other fields are set; on failure the
    // packet keeps its old ones.
    try {
        packet.payload.assign(body);
    } catch (...) {
        // Out of memory for a 16 MiB payload: treat the frame as unreadable rather than throw.
        return Extract::BadCrc;
    }
    packet.crc = announcedCrc;
    packet.length = size;
    packet.channel = static_cast<std::uint8_t>(buffer[7]);
    packet.rewind();
    return Extract::Ok;
}

// Incomplete and BadCrc both come out as false, and the frame size is not passed on; a caller that
// must tell them apart or advance through a buffer uses extract.
bool Packet::tryExtract(std::string_view buffer, Packet& packet) noexcept {
    std::size_t frameSize = 0;
    return extract(buffer, packet, frameSize) == Extract::Ok;
}

} // namespace LUM::Network
