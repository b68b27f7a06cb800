#include "assetgen/IconArt.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <cmath>

namespace LUM::AssetGen::Icon {

namespace {

constexpr int Art = 64;  // the drawing's own pixels
constexpr int Scale = 4; // each shown as a 4 x 4 block

// The island: a disc of turf seen a little from above, lit from the top
// left, on a band of earth that shows its thickness below.
void paintIsland(sf::Image& art, const sf::IntRect& all) {
    const double cx = 32;
    const double cy = 43;
    const double rx = 29;
    const double ry = 14;
    for (int y = 0; y < Art; ++y) {
        for (int x = 0; x < Art; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double top = (y + 0.5 - cy) / ry;
            const double side = (y + 0.5 - cy - 6) / ry;
            if (dx * dx + top * top <= 1) {
                const double light = 0.62 - 0.3 * dx - 0.35 * top + 0.1 * (hashUnit(x, y, 5) - 0.5);
                putPixel(art, all, x, y, Palette::grass.dithered(light, x, y));
            } else if (dx * dx + side * side <= 1 && y > cy) {
                const double light = 0.55 - 0.35 * dx - 0.5 * (y - cy) / 20;
                putPixel(art, all, x, y, Palette::earth.dithered(light, x, y));
            }
        }
    }
    // The tree's shadow falls to the lower right.
    for (int y = 0; y < Art; ++y) {
        for (int x = 0; x < Art; ++x) {
            const double dx = (x + 0.5 - 27) / 11;
            const double dy = (y + 0.5 - 44) / 4;
            if (dx * dx + dy * dy <= 1 && art.getPixel(x, y).a > 0) {
                art.setPixel(x, y, Palette::grass[1]);
            }
        }
    }
}

void paintTree(sf::Image& art, const sf::IntRect& all) {
    litLimb(art, all, 22, 44, 22, 22, 3.6, 2.4, Palette::bark, 0.1);
    litLimb(art, all, 22, 30, 15, 22, 1.6, 1.0, Palette::bark, 0.0);
    litLimb(art, all, 22, 27, 29, 19, 1.6, 1.0, Palette::bark, 0.0);
    // The crown: back clusters darker, the front ones catching the light.
    const struct {
        double x, y, r, bias;
    } leaves[] = {{22, 10, 9, -0.15}, {12, 17, 7.5, -0.1}, {32, 16, 7.5, -0.1},
                  {16, 10, 6.5, 0.0}, {28, 8, 6.5, 0.05},  {22, 19, 8, 0.1}};
    std::uint32_t seed = 900;
    for (const auto& leaf : leaves) {
        litBall(art, all, leaf.x, leaf.y, leaf.r, leaf.r * 0.9, Palette::forestLeaf, leaf.bias, 0.25, seed++);
    }
}

// A log lying in front, its sawn end towards the viewer's right showing
// the rings.
void paintLog(sf::Image& art, const sf::IntRect& all) {
    litLimb(art, all, 33, 49, 51, 45, 4.2, 4.2, Palette::bark, 0.1);
    const double ex = 52;
    const double ey = 44.8;
    for (int y = 38; y < 52; ++y) {
        for (int x = 47; x < 58; ++x) {
            const double dx = (x + 0.5 - ex) / 2.6;
            const double dy = (y + 0.5 - ey) / 4.3;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= 1) {
                putPixel(art, all, x, y, d > 0.75 ? Palette::bark[3] : Palette::wood.at(0.75 - 0.5 * d));
            }
        }
    }
}

} // namespace

Picture paint() {
    sf::Image art;
    art.create(Art, Art, sf::Color::Transparent);
    const sf::IntRect all(0, 0, Art, Art);
    paintIsland(art, all);
    paintTree(art, all);
    paintLog(art, all);
    outlineShapes(art, all);

    Picture icon = makePicture(AssetFiles::icon, Art * Scale, Art * Scale);
    for (unsigned y = 0; y < Art * Scale; ++y) {
        for (unsigned x = 0; x < Art * Scale; ++x) {
            icon.image.setPixel(x, y, art.getPixel(x / Scale, y / Scale));
        }
    }
    return icon;
}

} // namespace LUM::AssetGen::Icon
