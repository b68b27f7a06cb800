#pragma once
// One named input of the binds ("Up", "Jump"): a keyboard key and a joystick axis half or button. Its
// value is the larger of the two, from 0 to 1. An Input lives as long as its InputManager, and parsing
// new binds rebinds it in place, so references to it stay valid.

#include <SFML/Window/Joystick.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <optional>
#include <string>

namespace Vesk {

class InputManager;

class Input final {
public:
    struct AxisBinding {
        unsigned joystick = 0;
        sf::Joystick::Axis axis = sf::Joystick::X;
        bool positive = true; // which half of the axis counts
    };
    struct ButtonBinding {
        unsigned joystick = 0;
        unsigned button = 0;
    };

    Input(const InputManager& manager, std::string name);

    // 0 while the manager is disabled or the window has no focus; otherwise the larger of the key
    // (0 or 1) and the joystick part (an axis half past a small dead zone, rescaled to 0..1, or a button).
    [[nodiscard]] float getValue() const;
    [[nodiscard]] const std::string& getName() const { return name; }

    void setKey(std::optional<sf::Keyboard::Key> key) { this->key = key; }
    void setAxis(std::optional<AxisBinding> axis) { this->axis = axis; }
    void setButton(std::optional<ButtonBinding> button) { this->button = button; }
    [[nodiscard]] std::optional<sf::Keyboard::Key> getKey() const { return key; }
    [[nodiscard]] std::optional<AxisBinding> getAxis() const { return axis; }
    [[nodiscard]] std::optional<ButtonBinding> getButton() const { return button; }

private:
    const InputManager& manager;
    std::string name;
    std::optional<sf::Keyboard::Key> key;
    std::optional<AxisBinding> axis;
    std::optional<ButtonBinding> button;
};

} // namespace Vesk
