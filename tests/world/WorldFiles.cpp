/*
 * Gives the world tests a folder of painted pictures, map images built from rows of letters, and
 * an entity system that can create what a chunk asks for. The folder is made once per process and
 * becomes the working directory, so the bare file names used for writing here and for loading
 * later meet in the same place. Writing a map prepares the folder first, while registering
 * components touches no files. Markers report into one static list that outlives each entity
 * system.
 */
#include "tests/world/WorldFiles.hpp"

#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/Image.hpp>
#include <boost/any.hpp>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace LUM::WorldFiles {

namespace {

// A sheet in the colour given, every frame with its own shade and every pixel of a frame a little apart
// from its neighbours, so that a picture of the ground shows which frame and which texel went where.
void writeSheet(const std::string& file, unsigned columns, unsigned rows, sf::Color color) {
    sf::Image image;
    image.create(columns * 90, rows * 90, color);
    for (unsigned x = 0; x < columns * 90; ++x) {
        for (unsigned y = 0; y < rows * 90; ++y) {
            // Frames count row by row: in a sheet of 2 columns, pixel (100, 95) lies in column 1
            // of row 1, which is frame 3.
            const unsigned frame = (x / 90) + (y / 90) * columns;
            // The casts wrap modulo 256, so a red of 200 is back at 0 by column 28. Values within
            // a sheet still stay distinct, as the offsets reach at most 178 inside a frame and 245
            // for the last of 36 frames.
            image.setPixel(x, y,
                           sf::Color(static_cast<sf::Uint8>(color.r + (x % 90) * 2),
                                     static_cast<sf::Uint8>(color.g + (y % 90) * 2),
                                     static_cast<sf::Uint8>(color.b + frame * 7)));
        }
    }
    if (!image.saveToFile(file)) {
        throw std::runtime_error("cannot write " + file);
    }
}

} // namespace

// Nothing here empties the list, so a test that counts records has to clear what earlier tests
// left.
std::vector<Marker::Record> Marker::records;

void Marker::onAttached() {
    requestMessage(
        "SetPosition",
        [this](Drovel::Message& m) {
            // The payload must hold exactly a Vector3, or any_cast throws. The record keeps its
            // own copy.
            records.push_back({owner, name, boost::any_cast<const Vesk::Math::Vector3&>(m.payload)});
        },
        true);
}

const std::string& prepare() {
    // The static's initialiser runs on the first call only; if it throws, the next call tries
    // again.
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenfold-world-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so pattern holds the real path
        // afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        std::filesystem::current_path(pattern);
        writeSheet(AssetFiles::grassSheet, 2, 2, {40, 200, 40});
        writeSheet(AssetFiles::desertSheet, 1, 1, {200, 200, 120});
        writeSheet(AssetFiles::beachSheet, 1, 2, {230, 230, 90});
        writeSheet(AssetFiles::waterSheet, 4, 5, {40, 40, 220});
        writeSheet(AssetFiles::grassWaterSheet, 3, 4, {1, 2, 3});
        writeSheet(AssetFiles::grassShallowWaterSheet, 3, 4, {4, 5, 6});
        writeSheet(AssetFiles::grassDesertSheet, 3, 4, {7, 8, 9});
        writeSheet(AssetFiles::grassBeachSheet, 3, 4, {10, 11, 12});
        writeSheet(AssetFiles::shoreSheet, 12, 3, {13, 14, 15});
        // The mask: opaque white inside the circle, clear outside it.
        sf::Image mask;
        mask.create(175, 175, sf::Color::Transparent);
        for (unsigned x = 0; x < 175; ++x) {
            for (unsigned y = 0; y < 175; ++y) {
                const float dx = static_cast<float>(x) - 87.0f;
                const float dy = static_cast<float>(y) - 87.0f;
                // The comparison is strict: (166, 87) is white, (167, 87) at distance 80 is clear.
                if (dx * dx + dy * dy < 80.0f * 80.0f) {
                    mask.setPixel(x, y, sf::Color::White);
                }
            }
        }
        mask.saveToFile(AssetFiles::minimapMask);
        sf::Image arrow;
        arrow.create(40, 20, sf::Color::Red);
        arrow.saveToFile(AssetFiles::minimapArrow);
        return pattern;
    }();
    return dir;
}

sf::Color colorOf(char letter) {
    switch (letter) {
    case 'F':
        return {18, 152, 0, 255};
    case 'G':
        return {30, 255, 0, 255};
    case 's':
        return {64, 49, 252, 255};
    case 'd':
        return {16, 4, 184, 255};
    case 'D':
        return {167, 179, 108, 255};
    case 'B':
        return {218, 255, 47, 255};
    case 'a':
        return {18, 152, 0, 254}; // Forest's colour with an alpha short of opaque
    default:
        return {0, 0, 0, 255};
    }
}

std::string writeMap(const std::string& name, const std::vector<std::string>& rows) {
    prepare();
    sf::Image image;
    // The first row sets the width, so no later row may be longer; an empty list throws from
    // at(0).
    image.create(static_cast<unsigned>(rows.at(0).size()), static_cast<unsigned>(rows.size()));
    for (unsigned y = 0; y < rows.size(); ++y) {
        for (unsigned x = 0; x < rows[y].size(); ++x) {
            image.setPixel(x, y, colorOf(rows[y][x]));
        }
    }
    const std::string path = name + ".png";
    if (!image.saveToFile(path)) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

void registerWorld(Drovel::EntitySystem& system) {
    system.registerComponent(Physical::registeredName, [] { return new Physical; });
    system.registerComponent(Chunk::registeredName, [] { return new Chunk; });
    system.registerComponent("Test.Tree", [] { return new Marker("Test.Tree"); });
    system.registerComponent("Test.Cactus", [] { return new Marker("Test.Cactus"); });
    system.registerComponent("LUM.Game.Man", [] { return new Marker("LUM.Game.Man"); });
    system.registerTemplate("LUM.Tree", {"Test.Tree", Physical::registeredName});
    system.registerTemplate("LUM.Cactus", {"Test.Cactus", Physical::registeredName});
}

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none; no connection is tried.
    return display != nullptr && *display != '\0';
}

} // namespace LUM::WorldFiles
