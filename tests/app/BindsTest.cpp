// The game's own binds, with the keys a player rebinds in the settings, as the
// input manager reads them.

#include "app/Binds.hpp"

#include "engine/InputManager.hpp"

#include <gtest/gtest.h>

namespace LUM::Binds {
namespace {

// Called with no argument, text() gives the default binds; given a map, it swaps the keys of the
// inputs named there. Both results are parsed and compared input by input.
TEST(BindsTest, RebindingAKeyLeavesTheOthersAndTheJoystickAlone) {
    Vesk::InputManager defaults;
    defaults.parseBinds(text());
    Vesk::InputManager rebound;
    rebound.parseBinds(text({{"Jump", "J"}, {"Run", "RShift"}}));
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        const Vesk::Input& before = defaults.getBind(input);
        const Vesk::Input& after = rebound.getBind(input);
        if (std::string(input) == "Jump")
            EXPECT_EQ(after.getKey(), sf::Keyboard::J);
        else if (std::string(input) == "Run")
            EXPECT_EQ(after.getKey(), sf::Keyboard::RShift);
        else
            EXPECT_EQ(after.getKey(), before.getKey());
        // Each input must have a key by default, but an axis or a button is optional, so for those
        // two the test compares whether there is one.
        EXPECT_TRUE(before.getKey().has_value());
        EXPECT_EQ(after.getAxis().has_value(), before.getAxis().has_value());
        EXPECT_EQ(after.getButton().has_value(), before.getButton().has_value());
    }
    // Shows that J really was a change for Jump and not its default.
    EXPECT_EQ(defaults.getBind("Jump").getKey(), sf::Keyboard::Space);
    EXPECT_TRUE(isInput("Jump"));
    EXPECT_FALSE(isInput("Fly"));
}

} // namespace
} // namespace LUM::Binds
