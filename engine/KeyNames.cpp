/*
 * Translates between names and SFML codes by scanning two fixed tables from the top, so the first
 * match decides. For keys the order of entries therefore matters: several names may lead to one
 * key, but the way back gives the name listed first. The axis table is used in one direction only,
 * from name to axis.
 */
#include "engine/KeyNames.hpp"

#include <array>
#include <utility>

namespace Vesk::KeyNames {

namespace {

using K = sf::Keyboard;

// sf::Keyboard's enumerator names; later entries with the same key are accepted spellings only.
constexpr std::pair<std::string_view, sf::Keyboard::Key> keys[] = {
    {"A", K::A},
    {"B", K::B},
    {"C", K::C},
    {"D", K::D},
    {"E", K::E},
    {"F", K::F},
    {"G", K::G},
    {"H", K::H},
    {"I", K::I},
    {"J", K::J},
    {"K", K::K},
    {"L", K::L},
    {"M", K::M},
    {"N", K::N},
    {"O", K::O},
    {"P", K::P},
    {"Q", K::Q},
    {"R", K::R},
    {"S", K::S},
    {"T", K::T},
    {"U", K::U},
    {"V", K::V},
    {"W", K::W},
    {"X", K::X},
    {"Y", K::Y},
    {"Z", K::Z},
    {"Num0", K::Num0},
    {"Num1", K::Num1},
    {"Num2", K::Num2},
    {"Num3", K::Num3},
    {"Num4", K::Num4},
    {"Num5", K::Num5},
    {"Num6", K::Num6},
    {"Num7", K::Num7},
    {"Num8", K::Num8},
    {"Num9", K::Num9},
    {"Escape", K::Escape},
    {"LControl", K::LControl},
    {"LShift", K::LShift},
    {"LAlt", K::LAlt},
    {"LSystem", K::LSystem},
    {"RControl", K::RControl},
    {"RShift", K::RShift},
    {"RAlt", K::RAlt},
    {"RSystem", K::RSystem},
    {"Menu", K::Menu},
    {"LBracket", K::LBracket},
    {"RBracket", K::RBracket},
    {"Semicolon", K::Semicolon},
    {"Comma", K::Comma},
    {"Period", K::Period},
    {"Quote", K::Quote},
    {"Slash", K::Slash},
    {"Backslash", K::Backslash},
    {"Tilde", K::Tilde},
    {"Equal", K::Equal},
    {"Hyphen", K::Hyphen},
    {"Space", K::Space},
    {"Enter", K::Enter},
    {"Backspace", K::Backspace},
    {"Tab", K::Tab},
    {"PageUp", K::PageUp},
    {"PageDown", K::PageDown},
    {"End", K::End},
    {"Home", K::Home},
    {"Insert", K::Insert},
    {"Delete", K::Delete},
    {"Add", K::Add},
    {"Subtract", K::Subtract},
    {"Multiply", K::Multiply},
    {"Divide", K::Divide},
    {"Left", K::Left},
    {"Right", K::Right},
    {"Up", K::Up},
    {"Down", K::Down},
    {"Numpad0", K::Numpad0},
    {"Numpad1", K::Numpad1},
    {"Numpad2", K::Numpad2},
    {"Numpad3", K::Numpad3},
    {"Numpad4", K::Numpad4},
    {"Numpad5", K::Numpad5},
    {"Numpad6", K::Numpad6},
    {"Numpad7", K::Numpad7},
    {"Numpad8", K::Numpad8},
    {"Numpad9", K::Numpad9},
    {"F1", K::F1},
    {"F2", K::F2},
    {"F3", K::F3},
    {"F4", K::F4},
    {"F5", K::F5},
    {"F6", K::F6},
    {"F7", K::F7},
    {"F8", K::F8},
    {"F9", K::F9},
    {"F10", K::F10},
    {"F11", K::F11},
    {"F12", K::F12},
    {"F13", K::F13},
    {"F14", K::F14},
    {"F15", K::F15},
    {"Pause", K::Pause},
    // Older SFML spellings, still found in binds written for them.
    {"Return", K::Enter},
    {"BackSpace", K::Backspace},
    {"BackSlash", K::Backslash},
    {"SemiColon", K::Semicolon},
    {"Dash", K::Hyphen},
};

// Holds bare axis names without a sign; parseAxis in the binds reader strips the + or - before it
// looks here.
constexpr std::pair<std::string_view, sf::Joystick::Axis> axes[] = {
    {"X", sf::Joystick::X},       {"Y", sf::Joystick::Y},       {"Z", sf::Joystick::Z},
    {"R", sf::Joystick::R},       {"U", sf::Joystick::U},       {"V", sf::Joystick::V},
    {"PovX", sf::Joystick::PovX}, {"PovY", sf::Joystick::PovY},
};

} // namespace

// Compares whole names, so "Num" or "a" finds nothing. The older spellings work like the others:
// "Return" and "Enter" both give K::Enter.
std::optional<sf::Keyboard::Key> keyFromName(std::string_view name) {
    for (const auto& [keyName, key] : keys)
        if (keyName == name)
            return key;
    return std::nullopt;
}

// Returns the first name listed for the key, so a key read as "Return" is named "Enter" here. A
// new spelling for a key already in the table must come after its main name, or this result
// changes. "Unknown" is not itself in the table, so keyFromName does not accept it.
std::string nameOfKey(sf::Keyboard::Key key) {
    for (const auto& [keyName, value] : keys)
        if (value == key)
            return std::string(keyName);
    return "Unknown";
}

// A name still carrying its sign, such as "Y-", matches no entry, while "Y" gives sf::Joystick::Y.
std::optional<sf::Joystick::Axis> axisFromName(std::string_view name) {
    for (const auto& [axisName, axis] : axes)
        if (axisName == name)
            return axis;
    return std::nullopt;
}

} // namespace Vesk::KeyNames
