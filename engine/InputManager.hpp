#pragma once
// The named input binds of the game, parsed from a JSON text:
//   {"Binds": ["Up", ...],
//    "Primary":   [{"Input": "Up", "Key": {"Key": "W"}}, ...],
//    "Secondary": [{"Input": "Up", "Axis": {"Joystick": 0, "Axis": "Y-"}},
//                  {"Input": "Jump", "Button": {"Joystick": 0, "Button": 1}}, ...]}
// Key names are sf::Keyboard's ("A", "Num1", "Space", "LShift", "F3"); axes are "X", "Y", "Z", "R", "U",
// "V", "PovX", "PovY" followed by "+" or "-". Where keys, joysticks and focus come from is injectable, so
// binds can be read without a window.

#include "engine/Input.hpp"

#include <SFML/Window/Joystick.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Vesk {

class InputManager final {
public:
    using KeySource = std::function<bool(sf::Keyboard::Key)>;
    using AxisSource = std::function<float(unsigned joystick, sf::Joystick::Axis)>; // -100 to 100
    using ButtonSource = std::function<bool(unsigned joystick, unsigned button)>;
    using FocusSource = std::function<bool()>;

    // Axis values within this fraction of full travel read 0, so a resting stick does not drift.
    static constexpr float deadZone = 0.15f;

    // Reads sf::Keyboard and sf::Joystick, and counts as focused until a focus source is set.
    InputManager();
    // Inputs keep a reference to their manager, so it stays where it was made.
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Throws std::runtime_error naming the value at fault: JSON that does not parse, a missing or
    // mistyped field, an unknown key or axis name, an entry for an input not listed under "Binds".
    // Nothing changes when it throws.
    void parseBinds(const std::string& json);

    // The input of that name, created unbound (reading 0) if no binds named it yet. The reference lives
    // as long as this manager.
    [[nodiscard]] Input& getBind(const std::string& name);
    [[nodiscard]] bool hasBind(const std::string& name) const { return inputs.count(name) != 0; }

    // disable(true) makes every bind read 0 until enable() (or disable(false)).
    void disable(bool disabled);
    void enable() { disabled = false; }
    [[nodiscard]] bool isDisabled() const { return disabled; }

    void setKeySource(KeySource source) { keySource = std::move(source); }
    void setAxisSource(AxisSource source) { axisSource = std::move(source); }
    void setButtonSource(ButtonSource source) { buttonSource = std::move(source); }
    void setFocusSource(FocusSource source) { focusSource = std::move(source); }

    // Raw state through the sources, for Input.
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool isKeyDown(sf::Keyboard::Key key) const;
    [[nodiscard]] float getAxisPosition(unsigned joystick, sf::Joystick::Axis axis) const;
    [[nodiscard]] bool isButtonDown(unsigned joystick, unsigned button) const;

private:
    std::map<std::string, std::unique_ptr<Input>> inputs;
    bool disabled = false;
    KeySource keySource;
    AxisSource axisSource;
    ButtonSource buttonSource;
    FocusSource focusSource;
};

} // namespace Vesk
