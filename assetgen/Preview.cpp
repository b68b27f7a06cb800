/*
 * Arranges pictures on one large sheet in two passes. The first walks the pictures and then the
 * composed scenes, choosing a shrink factor and a position for each in left-to-right rows. Only
 * then is the height known, so the sheet is created and the second pass draws label, checkerboard,
 * pixels and grid lines at the recorded places. The scenes are made from the same pictures, and
 * the map picture decides where two of them look.
 */
#include "assetgen/Preview.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/PixelFont.hpp"
#include "assetgen/Scene.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <string>

namespace LUM::AssetGen::Preview {

namespace {

constexpr int SheetWidth = 2000;
constexpr int Margin = 16;
// Label glyphs are 14 pixels tall at scale 2, which leaves 8 below them before the picture starts.
constexpr int LabelHeight = 22;

// Points at a picture it does not own, so the vectors given to the layout must outlive it and must
// not grow meanwhile.
struct Placed {
    const Picture* picture;
    int scale; // shown at 1 / scale
    int x, y;
};

void checker(sf::Image& image, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            // Squares are counted from the picture's own corner, so every picture starts on a full
            // dark square wherever it lies.
            const bool dark = ((x - x0) / 8 + (y - y0) / 8) % 2 == 0;
            image.setPixel(x, y, dark ? sf::Color{96, 96, 104} : sf::Color{124, 124, 132});
        }
    }
}

std::string label(const Picture& picture, int scale) {
    const auto size = picture.image.getSize();
    std::string text = picture.file + "  " + std::to_string(size.x) + "x" + std::to_string(size.y);
    if (picture.columns * picture.rows > 1) {
        text += "  grid " + std::to_string(picture.columns) + "x" + std::to_string(picture.rows);
    }
    if (scale > 1) {
        text += "  (1/" + std::to_string(scale) + ")";
    }
    return text;
}

void place(sf::Image& sheet, const Placed& p) {
    const sf::Image& image = p.picture->image;
    const auto size = image.getSize();
    // Whole-number division drops a leftover strip, and so x * scale below stays inside the
    // source.
    const int w = static_cast<int>(size.x) / p.scale;
    const int h = static_cast<int>(size.y) / p.scale;
    PixelFont::draw(sheet, p.x, p.y, label(*p.picture, p.scale), {236, 232, 220}, 2);
    const int top = p.y + LabelHeight;
    // Must come before the picture is blended, since it overwrites what is there.
    checker(sheet, p.x, top, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            blendPixel(sheet, p.x + x, top + y, image.getPixel(x * p.scale, y * p.scale));
        }
    }
    // Frame boundaries, faintly.
    const sf::Color grid{255, 0, 220, 90};
    for (unsigned c = 1; c < p.picture->columns; ++c) {
        // Multiplies before dividing to keep the boundary exact: frame 3 of 8 in a 720-pixel
        // picture starts at 270. Starting from 1 leaves the outer edge unmarked.
        const int gx = p.x + static_cast<int>(c * size.x / p.picture->columns) / p.scale;
        for (int y = 0; y < h; ++y) {
            blendPixel(sheet, gx, top + y, grid);
        }
    }
    for (unsigned r = 1; r < p.picture->rows; ++r) {
        const int gy = top + static_cast<int>(r * size.y / p.picture->rows) / p.scale;
        for (int x = 0; x < w; ++x) {
            blendPixel(sheet, p.x + x, gy, grid);
        }
    }
}

// Two views of the world: the start with its lake and wood (and a road),
// and the desert's edge.
std::vector<Picture> worldScenes(const std::vector<Picture>& pictures) {
    std::vector<Picture> scenes;
    scenes.push_back(Scene::compose(pictures, 122, 106, 20, 12, true));
    scenes.back().file = "scene: the start, its lake and wood, a road";
    const sf::Image* map = nullptr;
    for (const Picture& picture : pictures) {
        map = picture.file == AssetFiles::map ? &picture.image : map;
    }
    // Without a map among the pictures only the first scene is made.
    if (map != nullptr) {
        // The desert's edge nearest the start, and the coast due east of it.
        const sf::Color desert{167, 179, 108, 255};
        const sf::Color deep{16, 4, 184, 255};
        // The middle of the map is the fallback view when no pixel has the desert colour.
        int bestX = 128;
        int bestY = 128;
        int best = 1 << 30;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const int d = (x - 128) * (x - 128) + (y - 128) * (y - 128);
                // Squared distances are enough to compare. The strict test keeps the first of
                // equally near pixels in reading order. The loops need a map of at least 256 x
                // 256, as getPixel checks no bounds.
                if (map->getPixel(x, y) == desert && d < best) {
                    best = d;
                    bestX = x;
                    bestY = y;
                }
            }
        }
        scenes.push_back(Scene::compose(pictures, bestX - 7, bestY - 5, 20, 12, false));
        scenes.back().file = "scene: the desert";
        int coast = 160;
        // Stops at column 255 when no deep water turns up, so the search never leaves the row.
        while (coast < 255 && map->getPixel(coast, 128) != deep) {
            ++coast;
        }
        scenes.push_back(Scene::compose(pictures, coast - 14, 122, 20, 12, false));
        scenes.back().file = "scene: the east coast";
    }
    return scenes;
}

} // namespace

sf::Image contactSheet(const std::vector<Picture>& pictures) {
    // Kept in a local until the sheet is drawn, because the placements point into it.
    const std::vector<Picture> scenes = worldScenes(pictures);
    std::vector<Placed> placed;
    int x = Margin;
    int y = Margin;
    int rowHeight = 0;
    auto layout = [&](const Picture& picture) {
        const auto size = picture.image.getSize();
        int scale = 1;
        // Finds the smallest whole divisor that meets both limits: a width of 4096 fails at 2 with
        // 2048 against 1968, and passes at 3 with 1365.
        while (static_cast<int>(size.x) / scale > SheetWidth - 2 * Margin || size.y / scale > 1100) {
            ++scale;
        }
        // A narrow picture still reserves its name's width plus 200 pixels for the rest of the
        // label.
        const int w = std::max(static_cast<int>(size.x) / scale, PixelFont::width(picture.file, 2) + 200);
        const int h = static_cast<int>(size.y) / scale + LabelHeight;
        if (x + w > SheetWidth - Margin) {
            x = Margin;
            y += rowHeight + Margin;
            rowHeight = 0;
        }
        placed.push_back({&picture, scale, x, y});
        x += w + Margin;
        rowHeight = std::max(rowHeight, h);
    };
    for (const Picture& picture : pictures) {
        layout(picture);
    }
    for (const Picture& picture : scenes) {
        layout(picture);
    }
    sf::Image sheet;
    // The last row is never closed by the layout, so its height is added here.
    sheet.create(SheetWidth, static_cast<unsigned>(y + rowHeight + Margin), sf::Color{40, 38, 46});
    for (const Placed& p : placed) {
        place(sheet, p);
    }
    return sheet;
}

} // namespace LUM::AssetGen::Preview
