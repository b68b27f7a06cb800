#include "engine/Engine.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/channels/Chat.hpp"
#include "network/channels/Core.hpp"
#include "network/channels/PlayerStream.hpp"
#include "network/channels/World.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"

#include <boost/any.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// Text as another player may send it, control characters and all.
sf::String raw(std::u32string_view text) {
    return sf::String::fromUtf32(text.begin(), text.end());
}

using namespace LUM::Network;
using Channels::Core;
using Channels::PlayerStream;
using Vesk::Math::Vector3;

// What the stand-in components heard, as "<entity> <message> <payload>".
std::vector<std::string> heard;

// The casts drop any fraction, so positions and speeds here are whole numbers: {10, 20, 0} gives
// "10,20,0", but 1.9 would read as 1.
std::string describe(const Vector3& v) {
    return std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y)) + "," +
           std::to_string(static_cast<int>(v.z));
}

// Stand-ins registered under the names the handlers address; each records what reaches it and takes
// its payload exactly as the game's component would.
class Recording : public Drovel::Component {
public:
    using Component::Component;

protected:
    // The entity id in front lets a test check who got a message as well as what it said, as in
    // "12 #REKT 0".
    void note(const std::string& text) const { heard.push_back(std::to_string(owner) + " " + text); }
    // The lambda keeps the bare pointer, so message must outlive the component; the callers pass
    // string literals, which do.
    void hearVector(const char* message) {
        requestMessage(
            message,
            [this, message](Drovel::Message& m) {
                // The cast throws boost::bad_any_cast unless the payload is exactly a Vector3, so
                // a wrongly typed message cannot be recorded as if it were fine.
                note(std::string(message) + " " + describe(boost::any_cast<Vector3>(m.payload)));
            },
            true);
    }
};

// Remembers the number and name it was given so that it can answer Man.GetName later; a question
// about another number is left unhandled.
class TestMan final : public Recording {
public:
    TestMan() : Recording("LUM.Game.Man") {}
    void onAttached() override {
        requestMessage(
            "Man.SetName",
            [this](Drovel::Message& m) {
                // Both names refer into the message's payload, without a copy, so they must not be
                // used after the handler returns; the members below take copies.
                const auto& [number, name] =
                    boost::any_cast<const std::tuple<unsigned int, sf::String>&>(m.payload);
                note("Man.SetName " + std::to_string(number) + " " + name.toAnsiString());
                player = number;
                playerName = name;
            },
            true);
        requestMessage("Man.GetName", [this](Drovel::Message& m) {
            // The payload must be an unsigned int: any_cast does not convert, and a plain int
            // would throw.
            if (boost::any_cast<unsigned int>(m.payload) == player) {
                m.handle(playerName);
            }
        });
    }

private:
    // Stays 0 until Man.SetName arrives, so until then a question about player 0 is answered with
    // an empty name.
    unsigned int player = 0;
    sf::String playerName;
};

class TestPhysical final : public Recording {
public:
    TestPhysical() : Recording("LUM.Physical") {}
    void onAttached() override {
        hearVector("SetPosition");
        hearVector("SetSpeed");
    }
};

class TestTree final : public Recording {
public:
    TestTree() : Recording("LUM.Game.Tree") {}
    void onAttached() override {
        requestMessage(
            "#REKT",
            [this](Drovel::Message& m) { note("#REKT " + std::to_string(boost::any_cast<int>(m.payload))); },
            true);
        // Registered so that a SetPosition relayed by mistake cannot pass unnoticed: its int
        // payload would make the vector cast throw.
        hearVector("SetPosition");
    }
};

class TestHud final : public Recording {
public:
    TestHud() : Recording("LUM.Components.UI") {}
    void onAttached() override {
        requestMessage("LUM.Chat.Message", [this](Drovel::Message& m) {
            const auto& [number, text] =
                boost::any_cast<const std::tuple<unsigned int, sf::String>&>(m.payload);
            note("LUM.Chat.Message " + std::to_string(number) + " " + text.toAnsiString());
        });
        // One lambda serves both messages; news is captured by value because the loop variable is
        // gone by the time a message comes.
        for (const char* news : {"LUM.Player.Joined", "LUM.Player.Left"}) {
            requestMessage(news, [this, news](Drovel::Message& m) {
                note(std::string(news) + " " + boost::any_cast<const sf::String&>(m.payload).toAnsiString());
            });
        }
    }
};

// A component whose entity can never be finalized: it requires a component nobody adds.
class Unfinishable final : public Drovel::Component {
public:
    Unfinishable() : Component("Unfinishable") {}
    void onAttached() override {
        requireComponent(
            "Nobody", [](Drovel::Message&) {}, true);
    }
};

// The cast gives the lambda the base pointer as its return type, so every kind is registered
// through the same factory signature.
template <class T> void registerKind(Drovel::EntitySystem& system, const std::string& name) {
    system.registerComponent(name, [] { return static_cast<Drovel::Component*>(new T()); });
}

class ChannelsTest : public ::testing::Test {
protected:
    ChannelsTest() {
        // The list is global and would still hold what the previous test heard.
        heard.clear();
        registerKind<TestMan>(entities, "LUM.Game.Man");
        registerKind<TestPhysical>(entities, "LUM.Physical");
        registerKind<TestTree>(entities, "LUM.Game.Tree");
        registerKind<TestHud>(entities, "LUM.Components.UI");
        registerKind<Unfinishable>(entities, "Unfinishable");
        // The components a player's character is built from. A test can register the name again to
        // change what gets built.
        entities.registerTemplate("LUM.Man", {"LUM.Game.Man", "LUM.Physical"});
    }

    // Takes the packet by value: callers can pass a temporary, while the handler gets an lvalue it
    // can read from. The caller must not be capturing stdout already, since only one capture can
    // run at a time.
    template <class Handler> std::string handleCapturing(Handler& handler, Packet packet) {
        testing::internal::CaptureStdout();
        handler.handle(packet, Endpoint());
        return testing::internal::GetCapturedStdout();
    }

    // Declared before the engine, which is built on it; members are destroyed in reverse order, so
    // the engine goes first.
    Drovel::EntitySystem entities{false};
    Vesk::Engine engine{entities, 255};
};

TEST_F(ChannelsTest, PlayerInfoCreatesANamedPlacedCharacter) {
    struct Case {
        bool justJoined;
        const char* line;
    };
    const Case cases[] = {{true, "Player 'Ann' joined!\n"},
                          {false, "Recieved info for existing player 'Ann'.\n"}};
    for (const auto& c : cases) {
        heard.clear();
        // A new stream for each case, so that player 7 is unknown to it both times and the flag
        // alone accounts for the different line.
        PlayerStream stream;
        const std::string out =
            handleCapturing(stream, Messages::playerInfo(1, 7, "Ann", {10, 20, 0}, c.justJoined));
        EXPECT_EQ(out, c.line);
        ASSERT_EQ(stream.getPlayers().count(7), 1u);
        const auto id = std::to_string(stream.getPlayers().at(7));
        EXPECT_TRUE(entities.isValid(stream.getPlayers().at(7)));
        // Comparing the whole list also fixes the order, name before position, and shows that
        // nothing else was sent.
        EXPECT_EQ(heard, (std::vector<std::string>{id + " Man.SetName 7 Ann", id + " SetPosition 10,20,0"}));
    }
}

TEST_F(ChannelsTest, MovesReachTheCharacterUntilThePlayerQuits) {
    PlayerStream stream;
    (void)handleCapturing(stream, Messages::playerInfo(1, 7, "Ann", {10, 20, 0}, true));
    // Copied now, because the quit below removes the table entry and the id is still needed to
    // check that the entity is gone.
    const Drovel::EntityId ann = stream.getPlayers().at(7);
    const auto id = std::to_string(ann);
    heard.clear();

    (void)handleCapturing(stream, Messages::relayedPlayerMove(1, 7, {1, 2, 3}, {4, 5, 6}));
    EXPECT_EQ(heard, (std::vector<std::string>{id + " SetPosition 1,2,3", id + " SetSpeed 4,5,6"}));

    EXPECT_EQ(handleCapturing(stream, Messages::playerQuit(1, 7)), "Player id 7 quit\n");
    EXPECT_FALSE(entities.isValid(ann));
    EXPECT_TRUE(stream.getPlayers().empty());

    // Player 7 is unknown from here on: a move is dropped, a second quit still prints its line,
    // and a packet of kind 3 passes without output.
    heard.clear();
    (void)handleCapturing(stream, Messages::relayedPlayerMove(1, 7, {1, 2, 3}, {4, 5, 6}));
    EXPECT_EQ(handleCapturing(stream, Messages::playerQuit(1, 7)), "Player id 7 quit\n");
    Packet unknownKind;
    unknownKind << std::uint8_t{3} << std::uint32_t{7};
    EXPECT_EQ(handleCapturing(stream, unknownKind), "");
    EXPECT_TRUE(heard.empty());
}

// The chat history hears of a newcomer and of a player leaving, by name; players already in the game
// when the local player came are no news.
TEST_F(ChannelsTest, JoinsAndQuitsAreToldByName) {
    // The news needs a listener: without a HUD entity nothing would be recorded and the list would
    // stay empty.
    entities.addComponent(entities.createEntity(), "LUM.Components.UI");
    const auto news = [] {
        std::vector<std::string> told;
        for (const std::string& line : heard) {
            if (line.find("LUM.Player.") != std::string::npos) {
                // Cuts off the entity id, which the test does not know: "5 LUM.Player.Joined Ann"
                // becomes "LUM.Player.Joined Ann".
                told.push_back(line.substr(line.find(' ') + 1));
            }
        }
        return told;
    };
    PlayerStream stream;
    (void)handleCapturing(stream, Messages::playerInfo(1, 7, "Ann", {}, true));
    (void)handleCapturing(stream, Messages::playerInfo(1, 8, "Bob", {}, false));
    EXPECT_EQ(news(), (std::vector<std::string>{"LUM.Player.Joined Ann"}));
    heard.clear();
    (void)handleCapturing(stream, Messages::playerQuit(1, 8));
    (void)handleCapturing(stream, Messages::playerQuit(1, 9));
    // Bob's leaving is told although his arrival was not; player 9 never joined, so that quit has
    // no name to tell and adds nothing.
    EXPECT_EQ(news(), (std::vector<std::string>{"LUM.Player.Left Bob"}));
}

TEST_F(ChannelsTest, ACharacterThatCannotBeBuiltLeavesTheTableAlone) {
    // Takes the place of the fixture's template, so that the character's entity is made of a
    // component that cannot be finalized.
    entities.registerTemplate("LUM.Man", {"Unfinishable"});
    PlayerStream stream;
    const std::string out = handleCapturing(stream, Messages::playerInfo(1, 7, "Ann", {}, true));
    // The join line is printed before the character is built, so it appears even when the building
    // fails.
    EXPECT_EQ(out, "Player 'Ann' joined!\nFailed to join player...\n");
    EXPECT_TRUE(stream.getPlayers().empty());
}

TEST_F(ChannelsTest, ChatLinesBecomeTheChatMessage) {
    entities.addComponent(entities.createEntity(), "LUM.Components.UI");
    heard.clear();
    Channels::Chat chat;
    Packet line = Messages::relayedChatLine(2, 4, "hi");
    chat.handle(line, Endpoint());
    ASSERT_EQ(heard.size(), 1u);
    // Searches instead of comparing, since the recorded line starts with the entity's id.
    EXPECT_NE(heard[0].find("LUM.Chat.Message 4 hi"), std::string::npos);
}

TEST_F(ChannelsTest, AChatLineLosesItsControlCharactersWhateverTheServerSent) {
    entities.addComponent(entities.createEntity(), "LUM.Components.UI");
    struct Case {
        sf::String sent;
        std::string heard;
    };
    // Some literals are split because a hex escape takes every hex digit that follows: "\x9b2J"
    // would be read as \x9b2 and J. Removed characters leave no gap, so a tab or line break joins
    // its neighbours, as in "tabnewlinedel".
    const std::vector<Case> cases{
        {raw(U"a\x1b[2Jb"), "a[2Jb"},               // clear the screen
        {raw(U"\x1b]0;owned\x07hi"), "]0;ownedhi"}, // retitle the terminal
        {raw(U"\x9b"
             U"2J\x9d"
             U"0;x\x9c!"),
         "2J0;x!"}, // the 8-bit introducers of the C1 set
        {raw(U"tab\tnew\nline\rdel\x7f"), "tabnewlinedel"},
    };
    for (const Case& c : cases) {
        heard.clear();
        Channels::Chat chat;
        Packet line = Messages::relayedChatLine(2, 4, c.sent);
        chat.handle(line, Endpoint());
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].substr(heard[0].find("LUM.Chat")), "LUM.Chat.Message 4 " + c.heard);
    }
}

TEST_F(ChannelsTest, TheRelayDeliversOnlyTheFellingMessageToTheNamedEntity) {
    Drovel::EntityId entity = 0;
    // Creates entities until an id reaches 12, the one the relay packets name; the assertion stops
    // the test if the ids skipped past it.
    while (entity < 12)
        entity = entities.createEntity();
    ASSERT_EQ(entity, 12u);
    entities.addComponent(entity, "LUM.Game.Tree");

    Client client;
    Core core(&client);
    // Both messages go to the same entity, whose component listens for both, so the name alone
    // decides which is delivered.
    for (const char* name : {"#REKT", "SetPosition"}) {
        Packet relay = Messages::relayedEntityMessage(12, name);
        core.handle(relay, Endpoint());
    }
    // "SetPosition" expects a vector: a relay, which always carries the int 0, must not reach it.
    EXPECT_EQ(heard, std::vector<std::string>{"12 #REKT 0"});
}

TEST_F(ChannelsTest, HelloAnswerSetsTheState) {
    struct Case {
        int before;
        std::uint8_t result;
        int after;
    };
    // Result 0 accepts and 5 fails. The last row shows that an acceptance still counts for a
    // client already marked as failed.
    const Case cases[] = {{Client::Connecting, 0, Client::Accepted},
                          {Client::Connecting, 5, Client::Failed},
                          {Client::Failed, 0, Client::Accepted}};
    for (const auto& c : cases) {
        // Each case needs its own client, since setState does not step back from Accepted to
        // Connecting.
        Client client;
        client.setState(c.before);
        Core core(&client);
        (void)handleCapturing(core, Messages::helloAnswer(c.result));
        // Printed as int because a std::uint8_t would be streamed as a character.
        EXPECT_EQ(client.getState(), c.after) << int(c.result) << " after " << c.before;
    }
}

TEST_F(ChannelsTest, OpenChannelInstallsTheHandlerOfItsKind) {
    enum Installed { Nothing, Stream, ChatHandler, WorldHandler };
    struct Case {
        std::uint8_t id, kind, cipher;
        const char* line;
        Installed installed;
    };
    // Kinds 255, 3 and 4 install a handler. Kinds 7 and 5 are announced but install nothing, and a
    // cipher other than 0, here 1, stops a known kind before its line is printed.
    const Case cases[] = {
        {1, 255, 0, "Registering new channel 1 (255) with cipher 0\n", Stream},
        {2, 3, 0, "Registering new channel 2 (3) with cipher 0\n", ChatHandler},
        {3, 4, 0, "Registering new channel 3 (4) with cipher 0\n", WorldHandler},
        {3, 3, 1, "", Nothing},
        {4, 7, 0, "Registering new channel 4 (7) with cipher 0\n", Nothing},
        {5, 5, 0, "Registering new channel 5 (5) with cipher 0\n", Nothing},
    };
    for (const auto& c : cases) {
        Client client;
        Core core(&client);
        EXPECT_EQ(handleCapturing(core, Messages::openChannel(c.id, c.kind, c.cipher)), c.line);
        MessageHandler* handler = client.getChannel(c.id);
        // A dynamic_cast of a null pointer gives null, so these three checks also hold for the
        // rows that install nothing.
        EXPECT_EQ(dynamic_cast<PlayerStream*>(handler) != nullptr, c.installed == Stream) << int(c.id);
        EXPECT_EQ(dynamic_cast<Channels::Chat*>(handler) != nullptr, c.installed == ChatHandler) << int(c.id);
        EXPECT_EQ(dynamic_cast<Channels::World*>(handler) != nullptr, c.installed == WorldHandler)
            << int(c.id);
        // Catches what the casts cannot: a handler of some other type would pass all three in a
        // row that expects none.
        EXPECT_EQ(handler != nullptr, c.installed != Nothing) << int(c.id);
    }
}

TEST_F(ChannelsTest, TheIgnoredServerMessageTakesExactlyOneByte) {
    Client client;
    Core core(&client);
    Packet packet;
    packet << Messages::serverClass << Messages::ignoredType << std::uint8_t{9} << std::uint8_t{1};
    core.handle(packet, Endpoint());
    // Two bytes follow the class and type; the handler takes the 9 and must leave the 1 unread.
    EXPECT_EQ(packet.getRemaining(), 1u);
}

} // namespace
