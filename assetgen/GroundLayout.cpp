/*
 * Works out one tile's ground from the map's colours. frameAt looks up the tile's biome, starts
 * from that biome's own frame and lets a border pass replace it when a rule fits the eight
 * surrounding tiles, which it reads through biomeAt too.
 */
#include "assetgen/GroundLayout.hpp"

#include "world/AssetFiles.hpp"
#include "world/MapVocabulary.hpp"

namespace LUM::AssetGen::GroundLayout {

int biomeAt(const sf::Image& map, int x, int y) {
    // getPixel does no range check of its own, and frameAt asks for neighbours one step beyond the
    // map's edge.
    if (x < 0 || y < 0 || x >= static_cast<int>(map.getSize().x) || y >= static_cast<int>(map.getSize().y)) {
        return None;
    }
    return static_cast<int>(biomeFromColor(map.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y))));
}

Frame frameAt(const sf::Image& map, int x, int y, double variant, int shoreRow) {
    const int own = biomeAt(map, x, y);
    Frame frame;
    if (own == Forest || own == Grass) {
        frame = {AssetFiles::grassSheet, 1, 1};
        // Digits of the pick choose the cell: 0.9375 gives 93 and 937, both odd, so (1, 1), the
        // plain one again.
        if (variant >= 0.9) {
            frame = {AssetFiles::grassSheet, static_cast<int>(variant * 100) % 2,
                     static_cast<int>(variant * 1000) % 2};
        }
    } else if (own == ShWater || own == DeWater) {
        frame = {AssetFiles::waterSheet, 0, own == DeWater ? 3 : 4};
    } else if (own == Desert) {
        frame = {AssetFiles::desertSheet, 0, 0};
    } else if (own == Beach) {
        frame = {AssetFiles::beachSheet, 0, variant >= 0.9 ? static_cast<int>(variant * 100) % 2 : 1};
    }
    // The world's border passes, in the world's order: a later one wins.
    for (const BorderPass& pass : borderPasses) {
        if (own != static_cast<int>(pass.a)) {
            continue;
        }
        const int rule = matchBorderRule(borderNeighbours(
            [&](int dx, int dy) { return biomeAt(map, x + dx, y + dy) == static_cast<int>(pass.b); }));
        if (rule < 0) {
            continue;
        }
        const BorderRule& r = borderRules[static_cast<std::size_t>(rule)];
        // On a shore sheet the rule sets only the column.
        frame = pass.shore ? Frame{pass.sheet, static_cast<int>(r.shoreColumn), shoreRow}
                           : Frame{pass.sheet, static_cast<int>(pass.columnOffset + r.column),
                                   static_cast<int>(r.row)};
    }
    return frame;
}

} // namespace LUM::AssetGen::GroundLayout
