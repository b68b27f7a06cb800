#include "assetgen/Scene.hpp"

#include "actors/RoadShape.hpp"
#include "assetgen/Draw.hpp"
#include "assetgen/MapArt.hpp"
#include "assetgen/Rng.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace LUM::AssetGen::Scene {

namespace {

constexpr int Tile = 90;

const sf::Image& find(const std::vector<Picture>& pictures, const std::string& file) {
    for (const Picture& picture : pictures) {
        if (picture.file == file) {
            return picture.image;
        }
    }
    throw std::runtime_error("the scene needs " + file + ", which was not generated");
}

struct Frame {
    const sf::Image* sheet = nullptr;
    int column = 0;
    int row = 0;
};

// Draws the rectangle of src at (x, y) minus its origin, scaled and then
// turned about the origin as a sprite would be.
void drawSprite(sf::Image& dst, const sf::Image& src, sf::IntRect rect, double x, double y, double originX,
                double originY, double scaleX = 1, double scaleY = 1, double degrees = 0) {
    const double angle = degrees * 3.14159265358979 / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The screen box of the sprite: its four corners, scaled and turned.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const auto& [cu, cv] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const double u = (cu * rect.width - originX) * scaleX;
        const double v = (cv * rect.height - originY) * scaleY;
        const double sx = x + u * c - v * s;
        const double sy = y + u * s + v * c;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    }
    const auto size = dst.getSize();
    for (int py = static_cast<int>(std::floor(minY)) - 1; py <= static_cast<int>(maxY) + 1; ++py) {
        for (int px = static_cast<int>(std::floor(minX)) - 1; px <= static_cast<int>(maxX) + 1; ++px) {
            if (px < 0 || py < 0 || px >= static_cast<int>(size.x) || py >= static_cast<int>(size.y)) {
                continue;
            }
            // Undo the turn, then the scale, to find the source pixel.
            const double dx = px + 0.5 - x;
            const double dy = py + 0.5 - y;
            const double ux = (dx * c + dy * s) / scaleX + originX;
            const double uy = (-dx * s + dy * c) / scaleY + originY;
            if (ux < 0 || uy < 0 || ux >= rect.width || uy >= rect.height) {
                continue;
            }
            blendPixel(dst, px, py,
                       src.getPixel(rect.left + static_cast<int>(ux), rect.top + static_cast<int>(uy)));
        }
    }
}

} // namespace

Picture compose(const std::vector<Picture>& pictures, int left, int top, int columns, int rows,
                bool withRoads) {
    using namespace Map;
    const sf::Image& map = find(pictures, "Example Chunk.png");
    auto biome = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= static_cast<int>(map.getSize().x) ||
            y >= static_cast<int>(map.getSize().y)) {
            return None;
        }
        const sf::Color c = map.getPixel(x, y);
        for (int id = 1; id < 7; ++id) {
            if (colors[id] == c) {
                return id;
            }
        }
        return None;
    };
    std::map<std::pair<int, int>, Frame> frames;
    const sf::Image& grass = find(pictures, "grass.png");
    const sf::Image& water = find(pictures, "water.png");
    for (int y = top; y < top + rows; ++y) {
        for (int x = left; x < left + columns; ++x) {
            const int b = biome(x, y);
            Frame f;
            const double variant = hashUnit(x, y, 5);
            if (b == Forest || b == Grass) {
                f = {&grass, 1, 1};
                if (variant > 0.9) {
                    f = {&grass, static_cast<int>(variant * 100) % 2, static_cast<int>(variant * 1000) % 2};
                }
            } else if (b == ShWater || b == DeWater) {
                f = {&water, 0, b == DeWater ? 3 : 4};
            } else if (b == Desert) {
                f = {&find(pictures, "desert.png"), 0, 0};
            } else if (b == Beach) {
                f = {&find(pictures, "beach.png"), 0, variant > 0.9 ? 0 : 1};
            }
            frames[{x, y}] = f;
        }
    }
    // The border passes, in the world's order; later passes win.
    struct Pass {
        int a, b;
        const char* file;
        int offset;
        bool shore;
    };
    const Pass passes[] = {
        {Grass, DeWater, "grasswater.png", 0, false}, {Grass, ShWater, "grasswatersh.png", 0, false},
        {Grass, Desert, "grassdesert.png", 0, false}, {Grass, Beach, "grassbeach.png", 0, false},
        {ShWater, DeWater, "water.png", 1, false},    {Beach, ShWater, "beachwater.png", 0, true}};
    for (const Pass& pass : passes) {
        const sf::Image& sheet = find(pictures, pass.file);
        for (int y = top; y < top + rows; ++y) {
            for (int x = left; x < left + columns; ++x) {
                if (biome(x, y) != pass.a) {
                    continue;
                }
                auto is = [&](int dx, int dy) {
                    return biome(x + dx, y + dy) == pass.b;
                };
                const bool n = is(0, -1), s = is(0, 1), w = is(-1, 0), e = is(1, 0);
                const bool nw = is(-1, -1), ne = is(1, -1), sw = is(-1, 1), se = is(1, 1);
                const int c = pass.offset;
                // Grass frame (column, row) and shore column for each rule.
                int rule[3] = {-1, 0, 0};
                auto set = [&](int column, int row, int shore) {
                    rule[0] = column;
                    rule[1] = row;
                    rule[2] = shore;
                };
                if (e && se && s)
                    set(c + 2, 3, 9);
                else if (n && nw && w)
                    set(c + 2, 0, 8);
                else if (w && sw && s)
                    set(c + 2, 1, 10);
                else if (n && ne && e)
                    set(c + 2, 2, 11);
                else if (sw && !s && !w)
                    set(c + 1, 0, 5);
                else if (nw && !n && !w)
                    set(c + 1, 1, 7);
                else if (se && !e && !s)
                    set(c + 1, 2, 4);
                else if (ne && !n && !e)
                    set(c + 1, 3, 6);
                else if (w)
                    set(c, 0, 1);
                else if (e)
                    set(c, 1, 0);
                else if (s)
                    set(c, 2, 3);
                else if (n)
                    set(c, 3, 2);
                if (rule[0] < 0) {
                    continue;
                }
                // Shore tiles show different rows of the surf, as they do in play.
                frames[{x, y}] = pass.shore ? Frame{&sheet, rule[2], (x * 7 + y * 3) % 3}
                                            : Frame{&sheet, rule[0], rule[1]};
            }
        }
    }

    Picture scene = makePicture("scene", columns * Tile, rows * Tile);
    for (const auto& [key, frame] : frames) {
        if (frame.sheet != nullptr) {
            drawSprite(scene.image, *frame.sheet, {frame.column * Tile, frame.row * Tile, Tile, Tile},
                       (key.first - left) * Tile, (key.second - top) * Tile, 0, 0);
        }
    }

    if (withRoads) {
        // A square with a path leading off it, laid on the grass near the middle.
        std::map<std::pair<int, int>, bool> roads;
        const int rx = columns / 2 - 4;
        const int ry = rows / 2 - 3;
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                roads[{rx + i, ry + j}] = true;
            }
        }
        for (int i = 3; i < 7; ++i) {
            roads[{rx + i, ry + 1}] = true;
        }
        roads[{rx + 6, ry + 2}] = true;
        roads[{rx + 6, ry + 3}] = true;
        roads[{rx - 1, ry + 3}] = true;
        const sf::Image& path = find(pictures, "LUMPath.png");
        const sf::Image& square = find(pictures, "LUMTorg.png");
        for (const auto& [tile, on] : roads) {
            std::uint8_t mask = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const auto& offset = RoadShape::neighbourOffsets[bit];
                if (roads.count({tile.first + offset[0], tile.second + offset[1]}) != 0) {
                    mask |= static_cast<std::uint8_t>(1U << bit);
                }
            }
            const RoadPiece piece = RoadShape::piece(RoadShape::fromMask(mask));
            const sf::Image& sheet = piece.cell.sheet == RoadSheet::Path ? path : square;
            drawSprite(scene.image, sheet,
                       {static_cast<int>(piece.cell.column) * Tile, static_cast<int>(piece.cell.row) * Tile,
                        Tile, Tile},
                       tile.first * Tile + 45, tile.second * Tile + 45, 45, 45, piece.scaleX, piece.scaleY,
                       piece.rotation);
        }
    }

    // Actors, drawn from the top of the screen down as the game orders them.
    struct Actor {
        double x, y;
        int kind; // 0 tree, 1 cactus, 2 character, 3 snake
    };
    std::vector<Actor> actors;
    for (int y = top; y < top + rows; ++y) {
        for (int x = left; x < left + columns; ++x) {
            const double h = hashUnit(x, y, 77);
            const double px = (x - left) * Tile + hashUnit(x, y, 78) * 90 - 45;
            const double py = (y - top) * Tile + hashUnit(x, y, 79) * 90 - 45;
            if ((biome(x, y) == Forest && h > 0.85) || (biome(x, y) == Grass && h > 0.985)) {
                actors.push_back({px, py, 0});
            } else if (biome(x, y) == Desert && h > 0.93) {
                actors.push_back({px, py, 1});
            }
        }
    }
    actors.push_back({columns * Tile / 2.0, rows * Tile / 2.0 + 60, 2});
    actors.push_back({columns * Tile / 2.0 + 220, rows * Tile / 2.0 + 140, 3});
    std::sort(actors.begin(), actors.end(), [](const Actor& a, const Actor& b) { return a.y < b.y; });
    const sf::Image& tree = find(pictures, "tree.png");
    const sf::Image& treeShadow = find(pictures, "Treecoll.png");
    const sf::Image& cactus = find(pictures, "LUMCactus.png");
    auto shadow = [&](const sf::Image& picture, double x, double y, double ox, double oy) {
        // Shadows are tinted black at alpha 42, as the game draws them.
        sf::Image tinted = picture;
        const auto size = tinted.getSize();
        for (unsigned j = 0; j < size.y; ++j) {
            for (unsigned i = 0; i < size.x; ++i) {
                const sf::Color c = tinted.getPixel(i, j);
                tinted.setPixel(i, j, {0, 0, 0, static_cast<sf::Uint8>(c.a * 42 / 255)});
            }
        }
        drawSprite(scene.image, tinted, {0, 0, static_cast<int>(size.x), static_cast<int>(size.y)}, x, y, ox,
                   oy);
    };
    for (const Actor& actor : actors) {
        if (actor.kind == 0) {
            shadow(treeShadow, actor.x, actor.y, 120, 56);
            drawSprite(scene.image, tree, {90, 360, 180, 180}, actor.x, actor.y, 90, 175);
            drawSprite(scene.image, tree, {0, 0, 360, 270}, actor.x, actor.y, 180, 535);
            drawSprite(scene.image, tree, {0, 270, 360, 90}, actor.x, actor.y, 180, 265);
        } else if (actor.kind == 1) {
            const sf::Image& cactusShadow = find(pictures, "CactiColl.png");
            shadow(cactusShadow, actor.x, actor.y, cactusShadow.getSize().x / 2.0,
                   cactusShadow.getSize().y / 2.0);
            const int height = 3 + static_cast<int>(hashUnit(static_cast<int>(actor.x), 0, 3) * 6);
            for (int k = 0; k < height; ++k) {
                drawSprite(scene.image, cactus, {30, 60, 30, 30}, actor.x, actor.y, 15, 30 + 30 * k);
            }
            drawSprite(scene.image, cactus, {30, 30, 30, 30}, actor.x, actor.y, 15, 30 + 30 * height);
            drawSprite(scene.image, cactus, {60, 30, 30, 30}, actor.x, actor.y, -15, 30 * height);
            drawSprite(scene.image, cactus, {60, 60, 30, 30}, actor.x, actor.y, -15, 30 * height - 30);
        } else if (actor.kind == 2) {
            shadow(find(pictures, "LUMmancoll.png"), actor.x, actor.y, 90, 270);
            drawSprite(scene.image, find(pictures, "man.png"), {0, 4 * 270, 180, 270}, actor.x, actor.y, 90,
                       270);
            drawSprite(scene.image, find(pictures, "LUMHair.png"), {360, 0, 180, 270}, actor.x, actor.y - 2,
                       90, 270);
            drawSprite(scene.image, find(pictures, "man.png"), {0, 8 * 270, 180, 270}, actor.x - 200, actor.y,
                       90, 270);
            drawSprite(scene.image, find(pictures, "LUMHair.png"), {180, 0, 180, 270}, actor.x - 200,
                       actor.y - 2, 90, 270);
        } else {
            drawSprite(scene.image, find(pictures, "Snake1.png"), {90, 0, 90, 90}, actor.x, actor.y, 45, 90);
        }
    }
    return scene;
}

} // namespace LUM::AssetGen::Scene
