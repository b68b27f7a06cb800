/*
 * Checks Packet from both ends: the frame it serializes to and the values read back out of it.
 * Values are appended with << or the string writers, computeCrc runs once the payload is complete,
 * and serialize puts an 8-byte header in front. Reading moves a cursor through the payload, and
 * several tests use getRemaining to see where it stands. The extract tests go the other way, from
 * a buffer of raw bytes to a packet.
 */
#include "network/Packet.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using LUM::Network::Packet;

std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (const int v : values)
        result.push_back(static_cast<char>(v));
    return result;
}

std::string header(const std::string& frame) {
    return frame.substr(0, Packet::headerSize);
}

Packet framed(std::uint8_t channel, const std::string& payload) {
    Packet packet;
    packet.setChannel(channel);
    for (const char c : payload)
        packet << static_cast<std::uint8_t>(c);
    // Has to come after the last payload byte, because the CRC covers the whole payload.
    packet.computeCrc();
    return packet;
}

TEST(PacketFrame, EmptyPayloadIsAHeaderAlone) {
    Packet packet;
    packet.computeCrc();
    const std::string frame = packet.serialize();
    // The CRC-32 of no bytes is 0.
    EXPECT_EQ(frame, bytes({0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PacketFrame, ValuesAreLittleEndianWithALengthPrefixedString) {
    Packet packet;
    packet << std::uint8_t{0} << std::uint16_t{1};
    packet.writeString8("ab");
    packet.computeCrc();
    const std::string frame = packet.serialize();
    // The header takes bytes 0 to 7: the CRC in the first four, then the length and the channel.
    // The payload is the byte 0, the 16-bit 1 as 01 00, and "ab" behind its count of 2.
    EXPECT_EQ(frame.substr(8), bytes({0x00, 0x01, 0x00, 0x02, 0x61, 0x62}));
    EXPECT_EQ(frame.substr(4, 4), bytes({0x06, 0x00, 0x00, 0x00}));
    EXPECT_EQ(packet.getLength(), 6u);
    EXPECT_EQ(packet.getCrc(), Packet::crc32(frame.data() + 8, 6));
}

TEST(PacketFrame, LengthTakesThreeBytesAndTheCrcIsTheStandardOne) {
    const Packet big = framed(9, std::string(70000, 'x'));
    const std::string frame = big.serialize();
    EXPECT_EQ(frame.size(), 70008u);
    // 70000 is 0x011170, so its three bytes are 70 11 01 from the lowest up; the channel fills the
    // fourth byte.
    EXPECT_EQ(frame.substr(4, 4), bytes({0x70, 0x11, 0x01, 9}));
    // The check value every CRC-32 (0xEDB88320, as zlib computes it) gives for "123456789".
    EXPECT_EQ(Packet::crc32("123456789", 9), 0xCBF43926u);
    const Packet check = framed(0, "123456789");
    // The CRC is little-endian in the header too: 0xCBF43926 is stored as 26 39 F4 CB.
    EXPECT_EQ(header(check.serialize()).substr(0, 4), bytes({0x26, 0x39, 0xF4, 0xCB}));
}

TEST(PacketValues, EveryWriterRoundTripsThroughItsReader) {
    Packet packet;
    packet << std::uint8_t{0xAB} << std::uint16_t{0xBEEF} << std::uint32_t{0xDEADBEEF} << 1.5f
           << Vesk::Math::Vector3(-2.0f, 3.25f, 1e9f);
    packet.writeString8(sf::String(L"n\u00E9e"));
    packet.writeString16(sf::String(L"\U0001F600 line"));
    packet.writeUtf8String8("raw \xC3\xA9");

    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    float f = 0;
    Vesk::Math::Vector3 v;
    sf::String s8, s16;
    std::string raw;
    // The payload holds no type marks, so values must be read in the order and with the widths
    // they were written.
    packet >> u8 >> u16 >> u32 >> f >> v;
    packet.readString8(s8).readString16(s16).readUtf8String8(raw);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(v, Vesk::Math::Vector3(-2.0f, 3.25f, 1e9f));
    EXPECT_EQ(s8, sf::String(L"n\u00E9e"));
    EXPECT_EQ(s16, sf::String(L"\U0001F600 line"));
    EXPECT_EQ(raw, "raw \xC3\xA9");
    // Nothing left over means that the readers together took exactly the bytes the writers put in.
    EXPECT_EQ(packet.getRemaining(), 0u);
}

TEST(PacketValues, StringCountIsUtf8Bytes) {
    Packet packet;
    packet.writeString8(sf::String(L"\u00E9"));
    // One character, but two bytes in UTF-8, and the count in front gives the bytes.
    EXPECT_EQ(packet.getPayload(), bytes({2, 0xC3, 0xA9}));
    sf::String text;
    packet.readString8(text);
    ASSERT_EQ(text.getSize(), 1u);
    EXPECT_EQ(text[0], 0xE9u);
}

TEST(PacketValues, OverlongStringsAreCutAtACharacterBoundary) {
    // 200 two-byte characters are 400 bytes: a short string keeps 127 whole characters (254 bytes),
    // never half of the 128th.
    const sf::String accents(std::basic_string<sf::Uint32>(200, 0xE9));
    Packet shortForm;
    shortForm.writeString8(accents);
    EXPECT_EQ(static_cast<unsigned char>(shortForm.getPayload()[0]), 254);
    sf::String back;
    shortForm.readString8(back);
    EXPECT_EQ(back.getSize(), 127u);

    // Three-byte characters past the 65,535 bytes of a long string: 21,845 of them fit exactly.
    const sf::String wide(std::basic_string<sf::Uint32>(30000, 0x20AC));
    Packet longForm;
    longForm.writeString16(wide);
    longForm.readString16(back);
    EXPECT_EQ(back.getSize(), 21845u);
    // 21,845 characters of three bytes make 65,535, the most a 16-bit count can hold; the count
    // itself adds two bytes.
    EXPECT_EQ(longForm.getLength(), 2u + 21845u * 3u);

    Packet raw;
    // 254 letters and a three-byte character make 257 bytes. A cut at 255 would keep one byte of
    // that character, so it goes entirely and 254 remain.
    raw.writeUtf8String8(std::string(254, 'a') + "\xE2\x82\xAC");
    EXPECT_EQ(static_cast<unsigned char>(raw.getPayload()[0]), 254);
}

TEST(PacketValues, AShortReadThrowsAndLeavesTheCursor) {
    Packet packet;
    packet << std::uint8_t{1} << std::uint8_t{2} << std::uint8_t{3};
    std::uint32_t value = 0;
    // Caught by hand instead of with EXPECT_THROW, so that the text of the error can be compared
    // as well.
    try {
        packet >> value;
        FAIL() << "a 4-byte read from 3 bytes succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Packet reading failed!");
    }
    EXPECT_EQ(packet.getRemaining(), 3u);
    Vesk::Math::Vector3 vector;
    // A vector needs 12 bytes and three are there. The single-byte reads that follow would not end
    // on 3 if either failed read had moved the cursor.
    EXPECT_THROW(packet >> vector, std::runtime_error);
    std::uint8_t a = 0, b = 0, c = 0;
    packet >> a >> b >> c;
    EXPECT_EQ(c, 3);

    // A string whose bytes are missing has consumed its count.
    Packet truncated;
    truncated << std::uint8_t{5} << std::uint8_t{'x'};
    sf::String text;
    EXPECT_THROW(truncated.readString8(text), std::runtime_error);
    // Only the 'x' is left: the count was read before the missing bytes were noticed.
    EXPECT_EQ(truncated.getRemaining(), 1u);
}

TEST(PacketValues, CopiesAndMovesReadFromTheStart) {
    Packet source;
    source << std::uint8_t{7} << std::uint8_t{8};
    source.setChannel(4);
    std::uint8_t first = 0;
    // Moves the source's cursor past the 7, so a copy that took over the cursor would read 8
    // instead.
    source >> first;

    Packet copy(source);
    std::uint8_t value = 0;
    copy >> value;
    EXPECT_EQ(value, 7);
    EXPECT_EQ(copy.getChannel(), 4);

    Packet assigned;
    assigned = source;
    // The source itself has one byte left here; the assigned packet has both again.
    EXPECT_EQ(assigned.getRemaining(), 2u);

    Packet moved(std::move(source));
    EXPECT_EQ(moved.getRemaining(), 2u);
    EXPECT_EQ(moved.getLength(), 2u);
    EXPECT_EQ(source.getLength(), 0u); // NOLINT: checking the moved-from state on purpose
    EXPECT_EQ(source.getRemaining(), 0u);
}

// One buffer and what extract must report for it. An incomplete frame has size 0, while a damaged
// one keeps its full size so that the caller can skip it.
struct ExtractCase {
    const char* what;
    std::string buffer;
    Packet::Extract result;
    std::size_t frameSize;
};

TEST(PacketExtract, FindsWholeFramesAtTheFrontOnly) {
    const std::string good = framed(3, "hello").serialize();
    std::string badCrc = good;
    // Byte 0 belongs to the stored CRC, so the length stays intact and the end of the frame can
    // still be found.
    badCrc[0] = static_cast<char>(badCrc[0] ^ 0x55);
    std::string short10 = framed(0, std::string(10, 'z')).serialize();
    // Drops the last payload byte, while the header goes on announcing 10.
    short10.pop_back();

    const ExtractCase cases[] = {
        {"a frame and 3 bytes of the next", good + good.substr(0, 3), Packet::Extract::Ok, good.size()},
        {"7 bytes", good.substr(0, 7), Packet::Extract::Incomplete, 0},
        {"10 announced, 9 present", short10, Packet::Extract::Incomplete, 0},
        {"a damaged CRC", badCrc + good, Packet::Extract::BadCrc, good.size()},
        {"the largest length and nothing behind it", bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 1}),
         Packet::Extract::Incomplete, 0},
    };
    for (const auto& c : cases) {
        // A fresh packet for each case, so that a length above 0 after a failure can only come
        // from the extract calls below.
        Packet packet;
        std::size_t frameSize = 0;
        EXPECT_EQ(Packet::extract(c.buffer, packet, frameSize), c.result) << c.what;
        EXPECT_EQ(frameSize, c.frameSize) << c.what;
        EXPECT_EQ(Packet::tryExtract(c.buffer, packet), c.result == Packet::Extract::Ok) << c.what;
        if (c.result != Packet::Extract::Ok) {
            EXPECT_EQ(packet.getLength(), 0u) << c.what << ": a failed extract filled the packet";
        }
    }

    Packet packet;
    ASSERT_TRUE(Packet::tryExtract(good, packet));
    EXPECT_EQ(packet.getChannel(), 3);
    EXPECT_EQ(packet.getPayload(), "hello");
    // An extracted packet is ready to be read from its first byte.
    EXPECT_EQ(packet.getRemaining(), 5u);
    EXPECT_EQ(packet.getCrc(), Packet::crc32("hello", 5));
}

} // namespace
