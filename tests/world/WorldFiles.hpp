#pragma once
// Test support for the chunk: a folder holding small stand-ins for the tile sheets, the minimap mask and
// the arrow, made the working directory once per process (the chunk loads its sheets from there), map
// pictures written from rows of letters, and stand-in tree, cactus and player components.

#include "engine/Vector3.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"

#include <SFML/Graphics/Color.hpp>
#include <string>
#include <vector>

namespace LUM::WorldFiles {

// Creates the folder on first use and changes into it; returns its path.
const std::string& prepare();

// Writes a map picture: one string per row, one letter per tile. F Forest, G Grass, s ShWater, d DeWater,
// D Desert, B Beach; any other letter is a colour of no biome.
std::string writeMap(const std::string& name, const std::vector<std::string>& rows);

[[nodiscard]] sf::Color colorOf(char letter);

// A component that notes every "SetPosition" its entity receives.
class Marker final : public Drovel::Component {
public:
    struct Record {
        Drovel::EntityId entity;
        std::string kind;
        Vesk::Math::Vector3 position;
    };

    explicit Marker(const std::string& name) : Drovel::Component(name) {}
    void onAttached() override;

    // Every record in arrival order, shared by all markers of the process.
    static std::vector<Record> records;
};

// Registers the Physical, the Chunk, stand-in "LUM.Tree" and "LUM.Cactus" templates and a stand-in
// "LUM.Game.Man" on the system.
void registerWorld(Drovel::EntitySystem& system);

// False (and the caller skips) when no X display is there to make textures with.
[[nodiscard]] bool haveDisplay();

} // namespace LUM::WorldFiles
