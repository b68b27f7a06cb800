/*
 * Composes a preview picture of part of the world from already generated sheets. Control runs from
 * compose down: groundFrames picks a sheet cell per tile, drawGround paints those cells, drawRoads
 * lays a fixed road layout over them, and placeActors lists what stands on top for drawActor to
 * paint. The layers are blended in that order onto one image, so a later one covers an earlier
 * one. Pixels of the sheets reach the scene through drawSprite, which handles origin, scale and
 * turn. Placement comes from hashes of tile coordinates, so the same inputs give the same scene.
 */
#include "assetgen/Scene.hpp"

#include "actors/RoadShape.hpp"
#include "assetgen/Draw.hpp"
#include "assetgen/GroundLayout.hpp"
#include "assetgen/MapArt.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace LUM::AssetGen::Scene {

namespace {

// Edge of a tile in pixels, both on the scene's grid and in the ground and road sheets.
constexpr int Tile = 90;

// Returns a reference into `pictures`, so the vector must stay unchanged while the result is in
// use. The first entry with a matching name wins.
const sf::Image& find(const std::vector<Picture>& pictures, const std::string& file) {
    for (const Picture& picture : pictures) {
        if (picture.file == file) {
            return picture.image;
        }
    }
    throw std::runtime_error("the scene needs " + file + ", which was not generated");
}

// One cell of a ground sheet, in tile units. A null sheet marks a tile with nothing to draw;
// otherwise it points into the caller's pictures and owns nothing.
struct Frame {
    const sf::Image* sheet = nullptr;
    int column = 0;
    int row = 0;
};

// Draws the rectangle of src at (x, y) minus its origin, scaled and then
// turned about the origin as a sprite would be.
void drawSprite(sf::Image& dst, const sf::Image& src, sf::IntRect rect, double x, double y, double originX,
                double originY, double scaleX = 1, double scaleY = 1, double degrees = 0) {
    // With y pointing down the screen, a positive angle turns the sprite clockwise.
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
    // The box is widened by a pixel on each side against rounding; pixels that fall outside the
    // sprite are dropped by the source test below.
    for (int py = static_cast<int>(std::floor(minY)) - 1; py <= static_cast<int>(maxY) + 1; ++py) {
        for (int px = static_cast<int>(std::floor(minX)) - 1; px <= static_cast<int>(maxX) + 1; ++px) {
            if (px < 0 || py < 0 || px >= static_cast<int>(size.x) || py >= static_cast<int>(size.y)) {
                continue;
            }
            // Undo the turn, then the scale, to find the source pixel.
            const double dx = px + 0.5 - x;
            const double dy = py + 0.5 - y;
            // Going from screen to source leaves no holes in a turned sprite. The half pixel
            // samples at pixel centres, which keeps mirroring exact: with x and originX both 45
            // and no turn, px = 0 gives ux = 0.5, column 0, and with scaleX = -1 it gives 89.5,
            // column 89. Neither scale may be zero.
            const double ux = (dx * c + dy * s) / scaleX + originX;
            const double uy = (-dx * s + dy * c) / scaleY + originY;
            // This must come before the casts below: they truncate toward zero, so a ux of -0.5
            // would otherwise pass as column 0 and smear the sprite's edge.
            if (ux < 0 || uy < 0 || ux >= rect.width || uy >= rect.height) {
                continue;
            }
            blendPixel(dst, px, py,
                       src.getPixel(rect.left + static_cast<int>(ux), rect.top + static_cast<int>(uy)));
        }
    }
}

// The ground frame of every tile, picked by the world's border rules.
std::map<std::pair<int, int>, Frame> groundFrames(const std::vector<Picture>& pictures, const sf::Image& map,
                                                  int left, int top, int columns, int rows) {
    std::map<std::pair<int, int>, Frame> frames;
    for (int y = top; y < top + rows; ++y) {
        for (int x = left; x < left + columns; ++x) {
            // Shore tiles show different rows of the surf, as they do in play.
            const GroundLayout::Frame f =
                GroundLayout::frameAt(map, x, y, hashUnit(x, y, 5), (x * 7 + y * 3) % 3);
            // An empty file name becomes the null-sheet frame, while a name that is not among the
            // pictures makes find throw. Keys are world tiles, not scene tiles.
            frames[{x, y}] = f.file.empty() ? Frame{} : Frame{&find(pictures, f.file), f.column, f.row};
        }
    }
    return frames;
}

// Subtracting left and top turns the world keys into scene pixels. Tiles do not overlap, so the
// map's order does not matter here.
void drawGround(sf::Image& scene, const std::map<std::pair<int, int>, Frame>& frames, int left, int top) {
    for (const auto& [key, frame] : frames) {
        if (frame.sheet != nullptr) {
            drawSprite(scene, *frame.sheet, {frame.column * Tile, frame.row * Tile, Tile, Tile},
                       (key.first - left) * Tile, (key.second - top) * Tile, 0, 0);
        }
    }
}

// A square with a path leading off it, laid on the grass near the middle.
void drawRoads(sf::Image& scene, const std::vector<Picture>& pictures, int columns, int rows) {
    // Keys are scene tiles here, unlike in groundFrames. Being in the map is what makes a tile
    // road; the stored bool is not consulted. In a 16 x 12 scene the square covers columns 4 to 6
    // and rows 3 to 5, and the path runs along row 4 to column 10.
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
    // A lone tile that touches the square only at a corner, so it has a diagonal neighbour but
    // none at its sides.
    roads[{rx - 1, ry + 3}] = true;
    const sf::Image& path = find(pictures, AssetFiles::roadPath);
    const sf::Image& square = find(pictures, AssetFiles::roadSquare);
    for (const auto& [tile, on] : roads) {
        std::uint8_t mask = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const auto& offset = RoadShape::neighbourOffsets[bit];
            // count looks without inserting; operator[] would add the neighbour to the map being
            // walked and turn it into road. The bit number is the index into neighbourOffsets, so
            // the mask follows that table's order.
            if (roads.count({tile.first + offset[0], tile.second + offset[1]}) != 0) {
                mask |= static_cast<std::uint8_t>(1U << bit);
            }
        }
        const RoadPiece piece = RoadShape::piece(RoadShape::fromMask(mask));
        const sf::Image& sheet = piece.cell.sheet == RoadSheet::Path ? path : square;
        // Origin and position are both the tile's centre, so a mirrored or quarter-turned piece
        // still fills its own tile.
        drawSprite(
            scene, sheet,
            {static_cast<int>(piece.cell.column) * Tile, static_cast<int>(piece.cell.row) * Tile, Tile, Tile},
            tile.first * Tile + 45, tile.second * Tile + 45, 45, 45, piece.scaleX, piece.scaleY,
            piece.rotation);
    }
}

enum class ActorKind { Tree, Cactus, Character, Snake };

// A position in scene pixels, at the point where the actor meets the ground. Its y also decides
// the drawing order.
struct Actor {
    double x, y;
    ActorKind kind;
};

// Trees and cacti scattered by biome, the character and a snake near the
// middle, sorted from the top of the screen down as the game orders them.
std::vector<Actor> placeActors(const sf::Image& map, int left, int top, int columns, int rows) {
    using namespace Map;
    std::vector<Actor> actors;
    for (int y = top; y < top + rows; ++y) {
        for (int x = left; x < left + columns; ++x) {
            const int biome = GroundLayout::biomeAt(map, x, y);
            const double h = hashUnit(x, y, 77);
            // The offset is centred on the tile's top-left corner: a hash of 0.5 lands on it and 0
            // lands 45 pixels to the left. Separate salts keep the choice of actor and its two
            // offsets from sharing one value, and world coordinates keep actors on their tiles
            // when the window moves.
            const double px = (x - left) * Tile + hashUnit(x, y, 78) * 90 - 45;
            const double py = (y - top) * Tile + hashUnit(x, y, 79) * 90 - 45;
            if ((biome == Forest && h > 0.85) || (biome == Grass && h > 0.985)) {
                actors.push_back({px, py, ActorKind::Tree});
            } else if (biome == Desert && h > 0.93) {
                actors.push_back({px, py, ActorKind::Cactus});
            }
        }
    }
    actors.push_back({columns * Tile / 2.0, rows * Tile / 2.0 + 60, ActorKind::Character});
    actors.push_back({columns * Tile / 2.0 + 220, rows * Tile / 2.0 + 140, ActorKind::Snake});
    // Actors lower on the screen are painted later and so overlap those behind them. The order of
    // equal y values is unspecified.
    std::sort(actors.begin(), actors.end(), [](const Actor& a, const Actor& b) { return a.y < b.y; });
    return actors;
}

// Shadows are tinted black at alpha 42, as the game draws them.
void drawShadow(sf::Image& scene, const sf::Image& picture, double x, double y, double ox, double oy) {
    // Works on a copy because the source picture is shared by later shadows. The source alpha is
    // scaled, so soft edges survive: 255 becomes 42, 128 becomes 21 and 0 stays 0.
    sf::Image tinted = picture;
    const auto size = tinted.getSize();
    for (unsigned j = 0; j < size.y; ++j) {
        for (unsigned i = 0; i < size.x; ++i) {
            const sf::Color c = tinted.getPixel(i, j);
            tinted.setPixel(i, j, {0, 0, 0, static_cast<sf::Uint8>(c.a * 42 / 255)});
        }
    }
    drawSprite(scene, tinted, {0, 0, static_cast<int>(size.x), static_cast<int>(size.y)}, x, y, ox, oy);
}

void drawTree(sf::Image& scene, const std::vector<Picture>& pictures, double x, double y) {
    const sf::Image& tree = find(pictures, AssetFiles::tree);
    drawShadow(scene, find(pictures, AssetFiles::treeShadow), x, y, 120, 56);
    // The three pieces meet without a gap: this one covers y - 175 to y + 5, the last one y - 265
    // to y - 175, and the large one y - 535 to y - 265. Changing one origin means changing its
    // neighbours too.
    drawSprite(scene, tree, {90, 360, 180, 180}, x, y, 90, 175);
    drawSprite(scene, tree, {0, 0, 360, 270}, x, y, 180, 535);
    drawSprite(scene, tree, {0, 270, 360, 90}, x, y, 180, 265);
}

void drawCactus(sf::Image& scene, const std::vector<Picture>& pictures, double x, double y) {
    const sf::Image& cactus = find(pictures, AssetFiles::cactus);
    const sf::Image& cactusShadow = find(pictures, AssetFiles::cactusShadow);
    drawShadow(scene, cactusShadow, x, y, cactusShadow.getSize().x / 2.0, cactusShadow.getSize().y / 2.0);
    // The height follows from x alone, so a cactus keeps it between runs. A hash of 0.5 gives 3 +
    // 3 = 6 segments. The minimum of 3 leaves stem beside both side pieces below.
    const int height = 3 + static_cast<int>(hashUnit(static_cast<int>(x), 0, 3) * 6);
    // Segment k spans y - 30 - 30k to y - 30k, building upward from the ground; the cap then sits
    // directly on the last one.
    for (int k = 0; k < height; ++k) {
        drawSprite(scene, cactus, {30, 60, 30, 30}, x, y, 15, 30 + 30 * k);
    }
    drawSprite(scene, cactus, {30, 30, 30, 30}, x, y, 15, 30 + 30 * height);
    // An origin of -15 starts the piece 15 pixels right of x, flush with the stem's edge. The two
    // side pieces stand beside the top two segments.
    drawSprite(scene, cactus, {60, 30, 30, 30}, x, y, -15, 30 * height);
    drawSprite(scene, cactus, {60, 60, 30, 30}, x, y, -15, 30 * height - 30);
}

// The character twice: facing the viewer with one hair style and, to the
// left, turned away with another.
void drawCharacters(sf::Image& scene, const std::vector<Picture>& pictures, double x, double y) {
    const sf::Image& man = find(pictures, AssetFiles::manPicture);
    const sf::Image& hair = find(pictures, AssetFiles::manHair);
    drawShadow(scene, find(pictures, AssetFiles::manShadow), x, y, 90, 270);
    // The origin is the bottom middle of the 180 x 270 cell, which puts the feet at (x, y). Hair
    // must follow the body to lie over it, and its column has to match the way the body faces.
    drawSprite(scene, man, {0, 4 * 270, 180, 270}, x, y, 90, 270);
    drawSprite(scene, hair, {360, 0, 180, 270}, x, y - 2, 90, 270);
    drawSprite(scene, man, {0, 8 * 270, 180, 270}, x - 200, y, 90, 270);
    drawSprite(scene, hair, {180, 0, 180, 270}, x - 200, y - 2, 90, 270);
}

// A new ActorKind needs a case here, or it is placed and sorted but draws nothing.
void drawActor(sf::Image& scene, const std::vector<Picture>& pictures, const Actor& actor) {
    switch (actor.kind) {
    case ActorKind::Tree:
        drawTree(scene, pictures, actor.x, actor.y);
        break;
    case ActorKind::Cactus:
        drawCactus(scene, pictures, actor.x, actor.y);
        break;
    case ActorKind::Character:
        drawCharacters(scene, pictures, actor.x, actor.y);
        break;
    case ActorKind::Snake:
        drawSprite(scene, find(pictures, AssetFiles::snakeHorizontal), {90, 0, 90, 90}, actor.x, actor.y, 45,
                   90);
        break;
    }
}

} // namespace

Picture compose(const std::vector<Picture>& pictures, int left, int top, int columns, int rows,
                bool withRoads) {
    const sf::Image& map = find(pictures, AssetFiles::map);
    const std::map<std::pair<int, int>, Frame> frames = groundFrames(pictures, map, left, top, columns, rows);
    Picture scene = makePicture("scene", columns * Tile, rows * Tile);
    drawGround(scene.image, frames, left, top);
    if (withRoads) {
        drawRoads(scene.image, pictures, columns, rows);
    }
    for (const Actor& actor : placeActors(map, left, top, columns, rows)) {
        drawActor(scene.image, pictures, actor);
    }
    return scene;
}

} // namespace LUM::AssetGen::Scene
