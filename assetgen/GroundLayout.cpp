#include "assetgen/GroundLayout.hpp"

#include "assetgen/MapArt.hpp"

namespace LUM::AssetGen::GroundLayout {

int biomeAt(const sf::Image& map, int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(map.getSize().x) || y >= static_cast<int>(map.getSize().y)) {
        return Map::None;
    }
    const sf::Color c = map.getPixel(x, y);
    for (int id = 1; id < 7; ++id) {
        if (biomeColors[id] == c) {
            return id;
        }
    }
    return Map::None;
}

Frame frameAt(const sf::Image& map, int x, int y, double variant, int shoreRow) {
    using namespace Map;
    const int own = biomeAt(map, x, y);
    Frame frame;
    if (own == Forest || own == Grass) {
        frame = {"grass.png", 1, 1};
        if (variant >= 0.9) {
            frame = {"grass.png", static_cast<int>(variant * 100) % 2, static_cast<int>(variant * 1000) % 2};
        }
    } else if (own == ShWater || own == DeWater) {
        frame = {"water.png", 0, own == DeWater ? 3 : 4};
    } else if (own == Desert) {
        frame = {"desert.png", 0, 0};
    } else if (own == Beach) {
        frame = {"beach.png", 0, variant >= 0.9 ? static_cast<int>(variant * 100) % 2 : 1};
    }
    struct Pass {
        int a, b;
        const char* file;
        int offset;
        bool shore;
    };
    static constexpr Pass passes[] = {
        {Grass, DeWater, "grasswater.png", 0, false}, {Grass, ShWater, "grasswatersh.png", 0, false},
        {Grass, Desert, "grassdesert.png", 0, false}, {Grass, Beach, "grassbeach.png", 0, false},
        {ShWater, DeWater, "water.png", 1, false},    {Beach, ShWater, "beachwater.png", 0, true}};
    for (const Pass& pass : passes) {
        if (own != pass.a) {
            continue;
        }
        auto is = [&](int dx, int dy) {
            return biomeAt(map, x + dx, y + dy) == pass.b;
        };
        const bool n = is(0, -1), s = is(0, 1), w = is(-1, 0), e = is(1, 0);
        const bool nw = is(-1, -1), ne = is(1, -1), sw = is(-1, 1), se = is(1, 1);
        // Each rule's (column offset, row) in the border sheets and column in the shore sheet.
        int column = -1, row = 0, shore = 0;
        auto pick = [&](int c, int r, int sc) {
            column = c;
            row = r;
            shore = sc;
        };
        if (e && se && s) {
            pick(2, 3, 9);
        } else if (n && nw && w) {
            pick(2, 0, 8);
        } else if (w && sw && s) {
            pick(2, 1, 10);
        } else if (n && ne && e) {
            pick(2, 2, 11);
        } else if (sw && !s && !w) {
            pick(1, 0, 5);
        } else if (nw && !n && !w) {
            pick(1, 1, 7);
        } else if (se && !e && !s) {
            pick(1, 2, 4);
        } else if (ne && !n && !e) {
            pick(1, 3, 6);
        } else if (w) {
            pick(0, 0, 1);
        } else if (e) {
            pick(0, 1, 0);
        } else if (s) {
            pick(0, 2, 3);
        } else if (n) {
            pick(0, 3, 2);
        }
        if (column >= 0) {
            frame =
                pass.shore ? Frame{pass.file, shore, shoreRow} : Frame{pass.file, pass.offset + column, row};
        }
    }
    return frame;
}

} // namespace LUM::AssetGen::GroundLayout
