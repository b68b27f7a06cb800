/*
 * Reads binds from simulated keys, axes and buttons, so no real device or window is needed. The
 * fixture hands the input manager functions that look into its own containers, then loads the
 * game's binds. A test changes those containers and asks for a bind's value, which runs from 0 to
 * 1. The tests cover the dead zone, the choice between key and joystick, the blocking of input,
 * and what happens to existing binds when new text is parsed or refused.
 */
#include "engine/InputManager.hpp"

#include "app/Binds.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>

namespace {

class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The functions hold `this` and look into the members at the time of the call, so a change
        // to `keys` shows in the next `getValue`.
        input.setKeySource([this](sf::Keyboard::Key key) { return keys.count(key) != 0; });
        input.setAxisSource([this](unsigned joystick, sf::Joystick::Axis axis) {
            const auto it = axes.find({joystick, axis});
            // An axis that no test has moved rests at zero, like a centred stick.
            return it == axes.end() ? 0.0f : it->second;
        });
        input.setButtonSource([this](unsigned joystick, unsigned button) {
            return buttons.count({joystick, button}) != 0;
        });
        input.setFocusSource([this] { return focused; });
        // The game's own binds, as the core component installs them.
        input.parseBinds(LUM::Binds::text());
    }

    Vesk::InputManager input;
    std::set<sf::Keyboard::Key> keys;
    std::map<std::pair<unsigned, sf::Joystick::Axis>, float> axes;
    std::set<std::pair<unsigned, unsigned>> buttons;
    bool focused = true;
};

TEST_F(InputManagerTest, KeysReadOneAndTheRestZero) {
    keys = {sf::Keyboard::W, sf::Keyboard::LShift};
    EXPECT_EQ(input.getBind("Up").getValue(), 1.0f);
    EXPECT_EQ(input.getBind("Run").getValue(), 1.0f);
    for (const char* name : {"Down", "Left", "Right", "Jump"})
        EXPECT_EQ(input.getBind(name).getValue(), 0.0f) << name;
}

TEST_F(InputManagerTest, AxisHalvesMapPastTheDeadZoneToZeroThroughOne) {
    struct Case {
        float position;
        float up;
        float down;
    };
    // Positions run from -100 to 100. Half way, 0.5, loses the dead zone and is stretched over the
    // rest, so the value starts from 0 at the zone's edge and still reaches 1 at full tilt.
    const float half = (0.5f - Vesk::InputManager::deadZone) / (1.0f - Vesk::InputManager::deadZone);
    // "Up" reads the negative half of the Y axis and "Down" the positive one, so one position
    // never moves both. The 10 lies inside the dead zone and gives 0 for each.
    for (const Case c : {Case{-100.0f, 1.0f, 0.0f}, Case{100.0f, 0.0f, 1.0f}, Case{-50.0f, half, 0.0f},
                         Case{10.0f, 0.0f, 0.0f}, Case{0.0f, 0.0f, 0.0f}}) {
        axes[{0, sf::Joystick::Y}] = c.position;
        EXPECT_FLOAT_EQ(input.getBind("Up").getValue(), c.up) << c.position;
        EXPECT_FLOAT_EQ(input.getBind("Down").getValue(), c.down) << c.position;
    }
}

TEST_F(InputManagerTest, ValueIsTheLargerOfKeyAndJoystick) {
    axes[{0, sf::Joystick::X}] = 40.0f;
    const float partial = input.getBind("Right").getValue();
    EXPECT_GT(partial, 0.0f);
    EXPECT_LT(partial, 1.0f);
    // The stick stays at 40, giving a partial value; the key's 1 is larger and wins.
    keys = {sf::Keyboard::D};
    EXPECT_EQ(input.getBind("Right").getValue(), 1.0f);
    buttons = {{0, 1}};
    EXPECT_EQ(input.getBind("Jump").getValue(), 1.0f);
}

TEST_F(InputManagerTest, EveryBindReadsZeroWhileDisabledOrUnfocused) {
    keys = {sf::Keyboard::W};
    buttons = {{0, 1}};
    // Full left, so that "Left" would read 1 if input were not blocked.
    axes[{0, sf::Joystick::X}] = -100.0f;
    input.disable(true);
    for (const char* name : {"Up", "Jump", "Left"})
        EXPECT_EQ(input.getBind(name).getValue(), 0.0f) << name;
    input.enable();
    EXPECT_EQ(input.getBind("Up").getValue(), 1.0f);
    focused = false;
    EXPECT_EQ(input.getBind("Up").getValue(), 0.0f);
}

TEST_F(InputManagerTest, BindsStayTheSameObjectAcrossReparsing) {
    // Callers may keep this reference: parsing again changes what the bind is tied to, not the
    // object, so `up` follows the new key below.
    Vesk::Input& up = input.getBind("Up");
    input.parseBinds(R"({"Binds": ["Up"], "Primary": [{"Input": "Up", "Key": {"Key": "Return"}}]})");
    EXPECT_EQ(&up, &input.getBind("Up"));
    keys = {sf::Keyboard::Enter};
    EXPECT_EQ(up.getValue(), 1.0f);
    keys = {sf::Keyboard::S};
    EXPECT_EQ(input.getBind("Down").getValue(), 0.0f) << "binds the new text leaves out are unbound";
    // A name that no text has declared gives a bind that reads 0, not an error.
    EXPECT_EQ(input.getBind("Never named").getValue(), 0.0f);
}

TEST_F(InputManagerTest, BadTextIsRefusedNamingTheValueAndChangesNothing) {
    struct Case {
        const char* text;
        const char* named;
    };
    // Each text breaks one rule, and the message must contain the second string. "Jump" is refused
    // because "Binds" does not list it, and the axis "Y" because it lacks the sign that picks a
    // half.
    const Case cases[] = {
        {R"({"Binds": ["Up"],)", "not valid JSON"},
        {R"(["Up"])", "object"},
        {R"({"Primary": []})", "\"Binds\""},
        {R"({"Binds": ["Up"], "Primary": [{"Input": "Up", "Key": {"Key": "Wubble"}}]})", "Wubble"},
        {R"({"Binds": ["Up"], "Primary": [{"Input": "Jump", "Key": {"Key": "W"}}]})", "Jump"},
        {R"({"Binds": ["Up"], "Secondary": [{"Input": "Up", "Axis": {"Joystick": 0, "Axis": "Q+"}}]})", "Q+"},
        {R"({"Binds": ["Up"], "Secondary": [{"Input": "Up", "Axis": {"Joystick": 0, "Axis": "Y"}}]})",
         "\"Y\""},
        {R"({"Binds": ["Up"], "Secondary": [{"Input": "Up", "Button": {"Joystick": 99, "Button": 1}}]})",
         "99"},
        {R"({"Binds": ["Up"], "Secondary": [{"Input": "Up"}]})", "neither"},
    };
    // W is held throughout, so "Up" reads 1 after a refusal only while the old bind is still in
    // place.
    keys = {sf::Keyboard::W};
    for (const Case& c : cases) {
        try {
            input.parseBinds(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
                << error.what() << " should name " << c.named;
        }
        EXPECT_EQ(input.getBind("Up").getValue(), 1.0f) << "old binds must survive " << c.text;
    }
}

} // namespace
