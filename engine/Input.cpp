/*
 * Asks the manager for the raw state of the bound key, axis half and button, and keeps the largest
 * result.
 */
#include "engine/Input.hpp"

#include "engine/InputManager.hpp"

#include <algorithm>
#include <utility>

namespace Vesk {

Input::Input(const InputManager& manager, std::string name) : manager(manager), name(std::move(name)) {}

float Input::getValue() const {
    if (!manager.isActive())
        return 0.0f;
    float value = 0.0f;
    if (key && manager.isKeyDown(*key))
        value = 1.0f;
    if (axis) {
        const float position = manager.getAxisPosition(axis->joystick, axis->axis) / 100.0f;
        // With deadZone at 0.15, an axis at -57.5 bound to its negative half gives 0.575, then
        // (0.575 - 0.15) / 0.85 = 0.5.
        const float half = axis->positive ? position : -position;
        if (half > InputManager::deadZone)
            value = std::max(
                value, std::min(1.0f, (half - InputManager::deadZone) / (1.0f - InputManager::deadZone)));
    }
    if (button && manager.isButtonDown(button->joystick, button->button))
        value = 1.0f;
    return value;
}

} // namespace Vesk
