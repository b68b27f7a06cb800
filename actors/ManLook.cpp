/*
 * Turns a player's name into shirt, hair and trouser colours and a hair style. The name is hashed,
 * the hash is split into one index for each item, and the indices select colours from a palette
 * that is read from a texture once and then kept. The palette's row sizes feed the split, so two
 * clients agree on a look only when they load the same swatches.
 */
#include "actors/ManLook.hpp"

#include "engine/ResourceManager.hpp"
#include "world/AssetFiles.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <vector>

namespace LUM {

namespace {

struct Swatches {
    bool read = false;
    std::vector<sf::Color> rows[3];
};

Swatches& swatches() {
    static Swatches kept;
    return kept;
}

// Each row of the swatch picture lists its colours from the left until the first clear swatch.
const Swatches& loadedSwatches() {
    Swatches& kept = swatches();
    if (kept.read) {
        return kept;
    }
    // Set before the texture is looked up, so a missing picture is not asked for again on later
    // calls; the rows then stay empty until resetPalette.
    kept.read = true;
    const sf::Texture* texture = ResourceManager::getTexture("Man::Looks");
    if (texture == nullptr) {
        return kept;
    }
    const sf::Image image = texture->copyToImage();
    const unsigned side = AssetFiles::lookSwatch;
    for (unsigned row = 0; row < 3 && (row + 1) * side <= image.getSize().y; ++row) {
        for (unsigned x = side / 2; x < image.getSize().x; x += side) {
            const sf::Color colour = image.getPixel(x, row * side + side / 2);
            if (colour.a == 0) {
                break;
            }
            kept.rows[row].push_back(colour);
        }
    }
    return kept;
}

} // namespace

std::uint32_t ManLook::hashOf(const sf::String& name) {
    // FNV-1a over the UTF-8 bytes, then a finaliser so that names that differ in one letter spread
    // over every index instead of stepping through neighbouring ones.
    std::uint32_t h = 2166136261u;
    for (const sf::Uint8 byte : name.toUtf8()) {
        h = (h ^ byte) * 16777619u;
    }
    // Multiplication carries only toward higher bits, so these shifts bring the high bits down to
    // where the first remainder in choose reads them.
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

namespace {

// The index needs no range check because forName passes these same sizes to choose.
sf::Color pick(const std::vector<sf::Color>& colours, unsigned index) {
    return colours.empty() ? sf::Color::White : colours[index];
}

} // namespace

ManLook::Choice ManLook::choose(const sf::String& name, unsigned shirts, unsigned hairs, unsigned styles,
                                unsigned trousers) {
    std::uint32_t h = hashOf(name);
    const auto take = [&h](unsigned count) {
        count = count == 0 ? 1 : count;
        const unsigned index = h % count;
        // Dividing removes the part just used: with counts 4 and 3, a hash of 29 gives 29 % 4 = 1,
        // leaves 7, then gives 7 % 3 = 1. Reordering the takes or changing one count also changes
        // the later choices.
        h /= count;
        return index;
    };
    Choice choice;
    choice.shirt = take(shirts);
    choice.hair = take(hairs);
    choice.hairStyle = take(styles);
    choice.trousers = take(trousers);
    return choice;
}

ManLook ManLook::forName(const sf::String& name) {
    const Swatches& kept = loadedSwatches();
    const Choice choice =
        choose(name, static_cast<unsigned>(kept.rows[0].size()), static_cast<unsigned>(kept.rows[1].size()),
               hairStyles, static_cast<unsigned>(kept.rows[2].size()));
    ManLook look;
    look.shirt = pick(kept.rows[0], choice.shirt);
    look.hair = pick(kept.rows[1], choice.hair);
    look.trousers = pick(kept.rows[2], choice.trousers);
    look.hairStyle = choice.hairStyle;
    return look;
}

void ManLook::resetPalette() {
    swatches() = Swatches();
}

} // namespace LUM
