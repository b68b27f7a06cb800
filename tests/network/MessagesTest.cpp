/*
 * Pins the byte layout of the network messages. One test compares each builder's channel and
 * payload with bytes written out by hand, and the other feeds built packets to the readers and
 * checks the values that come back. The second also gives readers packets of the wrong kind or
 * length, which must throw.
 */
#include "network/Messages.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace LUM::Network;

// Takes ints so that values above 127, such as 0xBE, can be listed without a cast; each is
// narrowed to one char.
std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (const int v : values)
        result.push_back(static_cast<char>(v));
    return result;
}

struct Layout {
    const char* what;
    Packet packet;
    std::uint8_t channel;
    std::string payload;
};

TEST(MessageLayouts, EveryBuilderWritesItsMessageExactly) {
    // Numbers are little-endian: the entity 0x01020304 is listed as 4, 3, 2, 1, and the float 1.0
    // (0x3F800000) as 0, 0, 0x80, 0x3F. The movement payload is one leading byte and six floats,
    // 25 bytes.
    const Layout layouts[] = {
        {"hello", Messages::hello("Ann"), 0, bytes({0, 1, 0, 3, 'A', 'n', 'n'})},
        {"keep-alive", Messages::keepAlive(), 0, bytes({0, 0xA7, 0xBE})},
        {"goodbye", Messages::goodbye(), 0, bytes({0, 0xAD, 0xDE})},
        {"entity message", Messages::entityMessage(0x01020304, "#REKT"), 0,
         bytes({0, 0xEF, 0xBE, 4, 3, 2, 1, 5, '#', 'R', 'E', 'K', 'T'})},
        {"movement", Messages::playerMove({1.0f, 0.0f, -2.0f}, {0.0f, 0.5f, 0.0f}), 1,
         bytes({2, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0})},
        {"chat line", Messages::chatLine("hi"), 2, bytes({2, 0, 'h', 'i'})},
        {"hello answer", Messages::helloAnswer(2), 0, bytes({1, 1, 0, 2})},
        {"open channel", Messages::openChannel(1, 255), 0, bytes({2, 0x10, 0, 1, 255, 0})},
        {"relayed entity message", Messages::relayedEntityMessage(12, "#REKT"), 0,
         bytes({2, 0xEF, 0xBE, 12, 0, 0, 0, 5, '#', 'R', 'E', 'K', 'T'})},
        {"player quit", Messages::playerQuit(1, 7), 1, bytes({1, 7, 0, 0, 0})},
        {"relayed chat line", Messages::relayedChatLine(2, 4, "hi"), 2, bytes({4, 0, 0, 0, 2, 0, 'h', 'i'})},
    };
    for (const auto& layout : layouts) {
        EXPECT_EQ(layout.packet.getChannel(), layout.channel) << layout.what;
        EXPECT_EQ(layout.packet.getPayload(), layout.payload) << layout.what;
    }
    // The movement frame is what the benchmarks measure: 25 payload bytes behind the 8-byte header.
    EXPECT_EQ(Messages::playerMove({}, {}).serialize().size(), 33u);
}

TEST(MessageLayouts, ReadersTakeApartWhatTheBuildersWrite) {
    Packet hello = Messages::hello(sf::String(L"Zo\u00E9"));
    // The readers share the packet's cursor, so the header has to be read before the name behind
    // it.
    const auto header = Messages::readCoreHeader(hello);
    EXPECT_EQ(header.messageClass, Messages::clientClass);
    EXPECT_EQ(header.type, Messages::helloType);
    EXPECT_EQ(Messages::readHelloName(hello), sf::String(L"Zo\u00E9"));

    Packet move = Messages::playerMove({1, 2, 3}, {4, 5, 6});
    const auto movement = Messages::readPlayerMove(move);
    EXPECT_EQ(movement.position, Vesk::Math::Vector3(1, 2, 3));
    EXPECT_EQ(movement.speed, Vesk::Math::Vector3(4, 5, 6));

    Packet info = Messages::playerInfo(1, 9, "Bo", {1, 2, 3}, true);
    // One leading byte, a 4-byte player number, "Bo" with its count byte, three floats and the
    // final flag: 21 bytes.
    EXPECT_EQ(info.getPayload().size(), 1u + 4 + 3 + 12 + 1);
    EXPECT_EQ(info.getPayload().back(), 1);

    Packet notAMove = Messages::playerQuit(1, 7);
    EXPECT_THROW((void)Messages::readPlayerMove(notAMove), std::runtime_error);
    Packet cut = Messages::chatLine("hello");
    Packet shortened;
    // The count announces five bytes of text but only one follows.
    shortened << std::uint16_t{5} << std::uint8_t{'h'};
    EXPECT_THROW((void)Messages::readChatLine(shortened), std::runtime_error);
    EXPECT_EQ(Messages::readChatLine(cut), sf::String("hello"));
}

} // namespace
