// Laid out over the whole generated map as the world lays them, the ground
// frames meet their neighbours without seams: across every tile edge the
// pixels on both sides show the same kind of ground (water, turf or bare
// sand and earth), shore tiles in different steps of the surf included. Only
// the pixel or two where a border crosses an edge may differ. This needs the
// art and the map together: the map must avoid tiles no single frame can
// dress (grass between a river and a beach, a lone diagonal whose rule
// outranks a side).

#include "assetgen/GroundLayout.hpp"
#include "tests/assetgen/GeneratedAssets.hpp"
#include "world/AssetFiles.hpp"
#include "world/MapVocabulary.hpp"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <vector>

namespace LUM::AssetGen::Testing {
namespace {

constexpr int Tile = static_cast<int>(tileSize);

enum class Kind { Water, Turf, Bare };

Kind kindOf(sf::Color c) {
    if (c.b > c.r + 30 && c.b + 10 > c.g) {
        return Kind::Water;
    }
    if (c.g > c.r + 15 && c.g > c.b + 15) {
        return Kind::Turf;
    }
    return Kind::Bare;
}

TEST(WorldGround, NeighbouringTilesMeetWithoutSeams) {
    const sf::Image map = loadPicture(AssetFiles::map);
    std::map<std::string, sf::Image> sheets;
    const auto size = map.getSize();
    const int width = static_cast<int>(size.x);
    const int height = static_cast<int>(size.y);
    std::vector<GroundLayout::Frame> frames(size.x * size.y);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            GroundLayout::Frame& f = frames[x + y * width];
            f = GroundLayout::frameAt(map, x, y, 0.5, (x + 2 * y) % 3);
            if (!f.file.empty() && sheets.count(f.file) == 0) {
                sheets[f.file] = loadPicture(f.file);
            }
        }
    }
    auto pixel = [&](const GroundLayout::Frame& f, int x, int y) {
        return sheets.at(f.file).getPixel(f.column * Tile + x, f.row * Tile + y);
    };
    long pairs = 0;
    long seams = 0;
    std::vector<std::string> spots;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const GroundLayout::Frame& here = frames[x + y * width];
            for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}}) {
                if (x + dx >= width || y + dy >= height) {
                    continue;
                }
                const GroundLayout::Frame& next = frames[(x + dx) + (y + dy) * width];
                int broken = 0;
                for (int t = 0; t < Tile; ++t) {
                    const sf::Color a = dx == 1 ? pixel(here, Tile - 1, t) : pixel(here, t, Tile - 1);
                    const sf::Color b = dx == 1 ? pixel(next, 0, t) : pixel(next, t, 0);
                    broken += kindOf(a) != kindOf(b);
                }
                pairs += Tile;
                seams += broken;
                // A border that shifts by a pixel or two where it crosses an
                // edge is not a seam; a run of wrong pixels is.
                if (broken > 6) {
                    std::ostringstream spot;
                    spot << "(" << x << ", " << y << ") " << here.file << " / (" << x + dx << ", " << y + dy
                         << ") " << next.file;
                    spots.push_back(spot.str());
                }
            }
        }
    }
    RecordProperty("mismatched", std::to_string(seams) + " of " + std::to_string(pairs));
    RecordProperty("seamEdges", std::to_string(spots.size()));
    std::string sample;
    for (std::size_t i = 0; i < spots.size() && i < 5; ++i) {
        sample += "\n  " + spots[i];
    }
    EXPECT_LT(static_cast<double>(seams) / static_cast<double>(pairs), 0.001) << seams << " of " << pairs;
    EXPECT_EQ(spots.size(), 0U) << spots.size() << " tile edges with a visible seam, such as" << sample;
}

} // namespace
} // namespace LUM::AssetGen::Testing
