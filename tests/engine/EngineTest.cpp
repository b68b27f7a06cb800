/*
 * Starts an engine from made-up command lines and environment values, then checks the server list
 * it settles on, the errors it raises and what it offers to the rest of the program. The fixture
 * gives each of its tests a fresh entity system and engine, and feeds arguments through one
 * helper, with a second one turning a refusal into text. Later tests go through services, hooks
 * and entity messages. One engine may exist at a time in a process, so the test that builds its
 * own stays outside the fixture.
 */
#include "engine/Engine.hpp"

#include "engine/FileSystem.hpp"
#include "engine/InputManager.hpp"
#include "engine/MusicPlayer.hpp"
#include "runtime/EntitySystem.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

class EngineTest : public ::testing::Test {
protected:
    // A value left in the surrounding environment would change the default address, so the
    // variable is cleared before a test as well as after it.
    void SetUp() override { ::unsetenv("LUMENFOLD_SERVER"); }
    void TearDown() override { ::unsetenv("LUMENFOLD_SERVER"); }

    // Builds the arguments as `main` receives them: the program's name first and a null pointer
    // last, which the count leaves out. The pointers lead into this call's own copy of the
    // strings, so they are good only until it returns.
    bool initialize(std::vector<std::string> args) {
        args.insert(args.begin(), "lumenfold");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        return engine.initialize(static_cast<int>(args.size()), argv.data());
    }

    // Gives the error's message, or "accepted" when nothing was thrown, so a case that wrongly
    // passes shows that word in the failure output. Exceptions other than `std::runtime_error` go
    // through to the test.
    std::string refusal(std::vector<std::string> args) {
        try {
            initialize(std::move(args));
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "accepted";
    }

    // Declared ahead of the engine because the engine's constructor takes it; members are
    // destroyed in reverse order, so it also outlives the engine.
    Drovel::EntitySystem entities;
    Vesk::Engine engine{entities, 255};
};

TEST_F(EngineTest, ServerAddressComesFromTheCommandLineThenTheEnvironmentThenTheDefault) {
    EXPECT_TRUE(initialize({}));
    EXPECT_EQ(engine.getServerHost(), "127.0.0.1");
    EXPECT_EQ(engine.getServerPort(), 42242);

    ::setenv("LUMENFOLD_SERVER", "world.example:4000", 1);
    EXPECT_TRUE(initialize({}));
    EXPECT_EQ(engine.getServerHost(), "world.example");
    EXPECT_EQ(engine.getServerPort(), 4000);

    // The environment still names world.example:4000 here, so these checks show the command line
    // winning over it.
    EXPECT_TRUE(initialize({"--server", "10.1.2.3:5000"}));
    EXPECT_EQ(engine.getServerHost(), "10.1.2.3");
    EXPECT_EQ(engine.getServerPort(), 5000);
    EXPECT_TRUE(initialize({"--server=game.local"}));
    EXPECT_EQ(engine.getServerHost(), "game.local");
    // An address without a port gets the default 42242, not the 4000 of the environment's address.
    EXPECT_EQ(engine.getServerPort(), 42242);
    // The fourth call on the same engine still leaves one server: each call replaces the list
    // instead of adding to it.
    EXPECT_EQ(engine.getServers().size(), 1u);
}

TEST_F(EngineTest, SeveralServersAreTriedInTheOrderGiven) {
    // Commas separate the addresses, and blanks or tabs around them are dropped. A missing port is
    // filled in per address: "a.example:4000, b.example" gives ports 4000 and 42242.
    const struct {
        const char* text;
        std::vector<std::pair<std::string, unsigned short>> servers;
    } cases[] = {
        {"a.example:4000, b.example", {{"a.example", 4000}, {"b.example", 42242}}},
        {"a:1,b:2,\tc:3 ", {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"only.example:5000", {{"only.example", 5000}}},
    };
    for (const auto& c : cases) {
        ::setenv("LUMENFOLD_SERVER", c.text, 1);
        ASSERT_TRUE(initialize({})) << c.text;
        std::vector<std::pair<std::string, unsigned short>> got;
        for (const auto& server : engine.getServers())
            got.emplace_back(server.host, server.port);
        EXPECT_EQ(got, c.servers) << c.text;
        EXPECT_EQ(engine.getServerHost(), c.servers.front().first);
    }
    ::unsetenv("LUMENFOLD_SERVER");
    EXPECT_TRUE(initialize({"--server", "x:1, y:2"}));
    EXPECT_EQ(engine.getServers().size(), 2u);
}

TEST_F(EngineTest, BadAddressesAreRefusedNamingTheValue) {
    struct Case {
        std::vector<std::string> args;
        const char* named;
    };
    // The second member is text the message must contain. Positions in a list count from 1, so the
    // gap in "a:1,,b:2" is address 2, and a trailing comma counts as an empty address too.
    const Case cases[] = {
        {{"--server", "host:99999"}, "99999"},
        {{"--server", "host:0"}, "\"0\""},
        {{"--server", "host:"}, "host:"},
        {{"--server", ":42242"}, ":42242"},
        {{"--server", "host:12ab"}, "12ab"},
        {{"--bogus"}, "--bogus"},
        {{"--server", "a:1,,b:2"}, "address 2 of the list \"a:1,,b:2\" is empty"},
        {{"--server", "a:1, b:0"}, "in \"b:0\": it must be a number from 1 to 65535 (address 2 of the list"},
        {{"--server", "a:1,"}, "address 2 of the list \"a:1,\" is empty"},
        {{"--server", "a:1, my host"}, "\"my host\""}};
    for (const Case& c : cases) {
        const std::string message = refusal(c.args);
        EXPECT_NE(message.find(c.named), std::string::npos) << message << " should name " << c.named;
    }
    ::setenv("LUMENFOLD_SERVER", "host:70000", 1);
    // An address from the environment must be refused with the variable's name, so the player
    // knows where the bad value came from.
    EXPECT_NE(refusal({}).find("LUMENFOLD_SERVER"), std::string::npos);
}

TEST_F(EngineTest, HelpAndVersionAskTheProgramToStop) {
    ::testing::internal::CaptureStdout();
    // False without an exception means the request was met and the program should end, unlike a
    // bad argument, which throws.
    EXPECT_FALSE(initialize({"--help"}));
    EXPECT_FALSE(initialize({"--version"}));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("--server"), std::string::npos) << out;
    EXPECT_NE(out.find("Lumenfold"), std::string::npos) << out;
}

TEST_F(EngineTest, ServicesHooksAndTheSingleton) {
    EXPECT_EQ(Vesk::Engine::getSingleton(), &engine);
    EXPECT_EQ(engine.getService<Drovel::EntitySystem>(), &entities);
    ASSERT_NE(engine.getService<Vesk::InputManager>(), nullptr);
    ASSERT_NE(engine.getService<Vesk::FileSystem>(), nullptr);
    int first = 1, second = 2;
    EXPECT_EQ(engine.getService<int>(), nullptr);
    // Services are looked up by type, so the second `int` meets the first one's entry and is
    // ignored; a replacement needs `removeService` first.
    engine.addService<int>(&first);
    engine.addService<int>(&second);
    EXPECT_EQ(engine.getService<int>(), &first) << "an existing entry is kept";
    engine.removeService<int>();
    EXPECT_EQ(engine.getService<int>(), nullptr);

    Vesk::Engine* seen = nullptr;
    // The function runs before `call` returns, as the check on `seen` right after it needs.
    engine.addHook("Components", "LUM Components").call([&](Vesk::Engine& e) { seen = &e; });
    EXPECT_EQ(seen, &engine);
    // Adds 254 hooks, which with "Components" make the 255 given to the engine's constructor; the
    // next one must be refused by name.
    for (unsigned i = 1; i < 255; ++i)
        engine.addHook("Hook " + std::to_string(i), "filler");
    try {
        engine.addHook("One too many", "past the limit");
        ADD_FAILURE() << "a 256th hook was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("One too many"), std::string::npos) << error.what();
    }
    // The fixture's engine is still alive, so building another must throw.
    EXPECT_THROW(Vesk::Engine(entities, 1), std::runtime_error) << "one engine per process";

    Vesk::Engine::getSingleton()->focus = false;
    Vesk::InputManager& input = *engine.getService<Vesk::InputManager>();
    // With all keys reported as held, the engine's `focus` flag alone decides whether "Up" reads 0
    // or 1.
    input.setKeySource([](sf::Keyboard::Key) { return true; });
    input.parseBinds(R"({"Binds": ["Up"], "Primary": [{"Input": "Up", "Key": {"Key": "W"}}]})");
    EXPECT_EQ(input.getBind("Up").getValue(), 0.0f) << "no focus, no input";
    engine.focus = true;
    EXPECT_EQ(input.getBind("Up").getValue(), 1.0f);
}

TEST_F(EngineTest, ItsComponentAnswersTheEngineQuestionAndTakesMusicMessages) {
    // The question is asked from an ordinary component attached to an entity, the way game code
    // would reach the engine without holding a pointer to it.
    entities.registerComponent("Test.Asker", [] { return new Drovel::Component("Test.Asker"); });
    Drovel::Component* component = entities.createComponent("Test.Asker");
    entities.addComponent(entities.createEntity(), component);

    const Drovel::Message answer = component->askGlobal("Vesk.Get.Engine");
    ASSERT_TRUE(answer.handled);
    // The cast needs the exact type `Vesk::Engine*` in the payload and throws on another one.
    EXPECT_EQ(boost::any_cast<Vesk::Engine*>(answer.payload), &engine);

    ::testing::internal::CaptureStderr();
    entities.sendGlobalMessage("Vesk.Music.Add", std::string("no such track.ogg"));
    // The payload is a tuple of string, float and bool. The 42 sent below has the wrong type and
    // must lead to a warning that names the message, not to an exception.
    component->sendGlobalMessage("Vesk.Music.Play",
                                 std::make_tuple(std::string("no such track.ogg"), 0.75f, true));
    entities.sendGlobalMessage("Vesk.Music.Play", 42);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("no such track.ogg"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("Vesk.Music.Play"), std::string::npos) << warnings;
    EXPECT_EQ(engine.getMusic().getCurrent(), "");
}

// The engine takes entity 1 while it is constructed, so the first one created afterwards is 2.
// Code that relies on entity numbers depends on this order.
TEST(EngineEntity, IsTheFirstEntityOfAFreshEntitySystem) {
    Drovel::EntitySystem entities;
    Vesk::Engine engine(entities, 255);
    EXPECT_EQ(entities.createEntity(), 2u) << "the world's numbering starts after the engine's entity";
}

} // namespace
