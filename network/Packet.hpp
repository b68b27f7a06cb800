#pragma once
// One network message: a channel id and a payload of plain little-endian values, with chained writers
// for building it and a checked reading cursor for taking it apart. It also turns itself into a frame
// (CRC-32, 24-bit length, channel, payload) and finds whole frames at the front of a receive buffer.
// Shared by the client and the game server; it depends on nothing above the engine's CRC-32.

#include "engine/Vector3.hpp"

#include <SFML/System/String.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace LUM::Network {

class Packet final {
public:
    static constexpr std::size_t headerSize = 8;
    static constexpr std::uint32_t maxPayloadSize = 0xFFFFFFu;
    static constexpr std::size_t maxString8Bytes = 0xFFu;
    static constexpr std::size_t maxString16Bytes = 0xFFFFu;

    // What the front of a receive buffer holds.
    enum class Extract {
        Incomplete, // fewer bytes than a header, or than the frame it announces: wait for more
        Ok,         // a whole frame with a matching CRC; it is now in the packet
        BadCrc,     // a whole frame whose CRC does not match; the packet is untouched
    };

    Packet() = default;
    // A copy or a move starts reading at the first byte of its own payload; a moved-from packet is empty.
    Packet(const Packet& other);
    Packet(Packet&& other) noexcept;
    Packet& operator=(const Packet& other);
    Packet& operator=(Packet&& other) noexcept;
    ~Packet() = default;

    // Writers append to the payload and return the packet so that writes chain.
    Packet& operator<<(std::uint8_t value);
    Packet& operator<<(std::uint16_t value);
    Packet& operator<<(std::uint32_t value);
    Packet& operator<<(float value);
    // Three floats x, y, z.
    Packet& operator<<(const Vesk::Math::Vector3& value);
    // UTF-8 with a one-byte (String8) or two-byte (String16) byte count. Text longer than the count
    // allows is cut at a character boundary, so the count always matches the bytes that follow.
    Packet& writeString8(const sf::String& text);
    Packet& writeString16(const sf::String& text);
    // The same for text that is already UTF-8 (the server keeps names and chat as UTF-8 bytes).
    Packet& writeUtf8String8(std::string_view utf8);
    Packet& writeUtf8String16(std::string_view utf8);

    // Readers throw std::runtime_error "Packet reading failed!" when the payload holds too few bytes,
    // leaving the cursor where it was (a string whose bytes are missing has consumed its count).
    Packet& operator>>(std::uint8_t& value);
    Packet& operator>>(std::uint16_t& value);
    Packet& operator>>(std::uint32_t& value);
    Packet& operator>>(float& value);
    Packet& operator>>(Vesk::Math::Vector3& value);
    Packet& readString8(sf::String& text);
    Packet& readString16(sf::String& text);
    // `length` bytes decoded from UTF-8.
    Packet& readBytesAsString(sf::String& text, std::size_t length);
    // Raw UTF-8 bytes behind a one- or two-byte count, not decoded.
    Packet& readUtf8String8(std::string& utf8);
    Packet& readUtf8String16(std::string& utf8);

    void setChannel(std::uint8_t id) { channel = id; }
    [[nodiscard]] std::uint8_t getChannel() const { return channel; }
    [[nodiscard]] std::uint32_t getCrc() const { return crc; }
    [[nodiscard]] std::uint32_t getLength() const { return length; }
    [[nodiscard]] const std::string& getPayload() const { return payload; }
    [[nodiscard]] std::uint32_t getRemaining() const { return remaining; }

    // Sets the CRC field to the CRC-32 of the payload.
    void computeCrc();
    // The frame: CRC, the low 24 bits of the length, the channel, the payload. Call computeCrc first.
    [[nodiscard]] std::string serialize() const;
    // Appends the frame to `out`, so that a sender can gather several frames into one write.
    void appendFrame(std::string& out) const;

    // The CRC-32 every frame carries (the standard 0xEDB88320 one, as zlib computes it).
    [[nodiscard]] static std::uint32_t crc32(const void* data, std::size_t size);
    // The payload length announced by a header; `buffer` must hold at least headerSize bytes.
    [[nodiscard]] static std::uint32_t announcedLength(std::string_view buffer);
    // Looks at the front of `buffer`. On Ok the frame is copied into `packet`; on Ok and BadCrc
    // `frameSize` is the frame's size in bytes, which the caller removes from the buffer. Never throws.
    [[nodiscard]] static Extract extract(std::string_view buffer, Packet& packet,
                                         std::size_t& frameSize) noexcept;
    // True when a whole frame with a matching CRC starts the buffer; it is then in `packet`.
    [[nodiscard]] static bool tryExtract(std::string_view buffer, Packet& packet) noexcept;

private:
    void append(const void* data, std::size_t size);
    void take(void* data, std::size_t size);
    // The next `size` payload bytes, consumed; throws like every reader when fewer remain.
    std::string_view takeBytes(std::size_t size);
    void rewind();

    std::uint32_t crc = 0;
    std::uint32_t length = 0;
    std::uint8_t channel = 0;
    std::string payload;
    std::size_t readPos = 0;
    std::uint32_t remaining = 0;
};

} // namespace LUM::Network
