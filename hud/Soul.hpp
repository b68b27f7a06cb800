#pragma once
// A character's statistics: health, energy and their maxima, level and
// experience. A passive store: each value is set by a local message to the
// character's entity and read by a global question; nothing is clamped or
// derived. A Set message whose payload is not exactly the value's type is
// ignored, so a careless sender cannot end the game.

#include "runtime/Component.hpp"

#include <cstdint>

namespace LUM::Components {

class Soul final : public Drovel::Component {
public:
    static constexpr const char* componentName = "LUM.Components.Soul";

    Soul();
    ~Soul() override;

    void onAttached() override;

    [[nodiscard]] float getHealth() const { return health; }
    [[nodiscard]] float getMaxHealth() const { return maxHealth; }
    [[nodiscard]] float getEnergy() const { return energy; }
    [[nodiscard]] float getMaxEnergy() const { return maxEnergy; }
    [[nodiscard]] std::uint32_t getLevel() const { return level; }
    [[nodiscard]] std::uint32_t getExperience() const { return experience; }

private:
    float health = 0;
    float maxHealth = 0;
    float energy = 0;
    float maxEnergy = 0;
    std::uint32_t level = 0;
    std::uint32_t experience = 0;
};

} // namespace LUM::Components
