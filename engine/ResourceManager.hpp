#pragma once
// The process-wide stores of shared assets (sprite sheets, textures, music),
// filled once at start-up and looked up by name ("Tree", "Cactus::Shadow").
// A stored resource is never replaced or removed, so components may keep plain
// pointers to it for their whole life: the stores outlive the entity system.

#include "engine/Spritesheet.hpp"

#include <SFML/Audio/Music.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <cstdint>
#include <string>

namespace LUM {

class ResourceManager final {
public:
    ResourceManager() = delete;

    // Each load throws std::runtime_error("ResourceManager::load - Failed to load
    // from " + path) when the file cannot be opened or read, and stores nothing.
    // Loading a name that is already stored keeps the first resource.
    static void loadSpritesheet(const std::string& name, const std::string& path, std::uint8_t columns,
                                std::uint8_t rows);
    static void loadTexture(const std::string& name, const std::string& path);
    static void loadMusic(const std::string& name, const std::string& path);

    // Null for a name that was never loaded.
    [[nodiscard]] static Vesk::Spritesheet* getSpritesheet(const std::string& name);
    [[nodiscard]] static sf::Texture* getTexture(const std::string& name);
    [[nodiscard]] static sf::Music* getMusic(const std::string& name);
};

} // namespace LUM
