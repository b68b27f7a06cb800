#include "assetgen/CritterArt.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LUM::AssetGen::Critters {

namespace {

constexpr int Cell = 30;
constexpr double pi = std::numbers::pi;

// Cactus flesh across a limb: ribs run along it, lit from the left.
sf::Color cactusFlesh(double u, int along, bool flowering) {
    const double rib = std::cos(u * pi * 5);
    double t = 0.8 - 0.65 * u + 0.12 * rib;
    sf::Color c = Palette::cactus.at(t);
    // Spines: pale dots on the ridges, offset every other row.
    if (rib > 0.85 && (along + static_cast<int>(u * 5)) % 6 == 0) {
        c = flowering ? sf::Color{250, 220, 230} : sf::Color{236, 232, 196};
    }
    return c;
}

// Vertical limb from y0 to y1 (exclusive), x from left to right; a dome on
// top when `capped`.
void verticalLimb(sf::Image& image, const sf::IntRect& cell, double left, double right, int y0, int y1,
                  bool capped, bool flowering) {
    const double width = right - left;
    for (int y = y0; y < y1; ++y) {
        for (int x = static_cast<int>(left); x < static_cast<int>(std::ceil(right)); ++x) {
            const double u = (x + 0.5 - left) / width;
            if (capped) {
                const double dome = (y + 0.5 - (y0 + width / 2)) / (width / 2);
                const double du = (u - 0.5) * 2;
                if (dome < 0 && du * du + dome * dome > 1) {
                    continue;
                }
            }
            putPixel(image, cell, cell.left + x, cell.top + y, cactusFlesh(u, y, flowering));
        }
    }
}

void blossom(sf::Image& image, const sf::IntRect& cell, double cx, double cy) {
    const sf::Color petal{236, 92, 140};
    const sf::Color light{252, 170, 200};
    fillEllipse(image, cell, cell.left + cx, cell.top + cy, 5, 4, petal);
    fillEllipse(image, cell, cell.left + cx - 1, cell.top + cy - 1, 2.5, 2, light);
    putPixel(image, cell, cell.left + static_cast<int>(cx), cell.top + static_cast<int>(cy), {252, 220, 90});
}

// The arm's elbow in the lower cell: a horizontal run out of the stem
// bending upwards.
void paintElbow(sf::Image& image, const sf::IntRect& lower, bool flowering) {
    for (int y = 0; y < Cell; ++y) {
        for (int x = 0; x < Cell; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            bool inside = false;
            double u = 0;
            if (px < 18 && py > 8 && py < 24) {
                inside = true;
                u = (py - 8) / 16;
            } else {
                const double dx = px - 9;
                const double dy = py - 6;
                const double r = std::hypot(dx, dy);
                if (dx >= 0 && dy >= 0 && r >= 2 && r <= 18 && py <= 24) {
                    inside = true;
                    u = (r - 2) / 16 * 0.8 + 0.1;
                } else if (px >= 9 && px <= 27 && py <= 6) {
                    inside = true;
                    u = (px - 9) / 18;
                }
            }
            if (inside) {
                putPixel(image, lower, lower.left + x, lower.top + y, cactusFlesh(u, x + y, flowering));
            }
        }
    }
}

void paintCactus(Picture& sheet) {
    sf::Image& image = sheet.image;
    for (int look = 0; look < 2; ++look) {
        // Column 1 is the plain look, column 0 the flowering one (a right click).
        const bool flowering = look == 0;
        const int column = flowering ? 0 : 1;
        const sf::IntRect top(column * Cell, Cell, Cell, Cell);
        const sf::IntRect stem(column * Cell, 2 * Cell, Cell, Cell);
        verticalLimb(image, top, 0, 30, 0, 30, true, flowering);
        verticalLimb(image, stem, 0, 30, 0, 30, false, flowering);
        if (flowering) {
            blossom(image, top, 15, 5);
        }
        outlineShapes(image, top);
        // The stem repeats upwards, so only its sides get the outline.
        for (int y = 0; y < Cell; ++y) {
            image.setPixel(stem.left, stem.top + y, Palette::outline);
            image.setPixel(stem.left + Cell - 1, stem.top + y,
                           mix(Palette::cactus[0], Palette::outline, 0.5));
        }

        // The arm: out of the stem in the lower cell, up to a rounded tip in
        // the upper one, both just right of the stem.
        const int armRow = flowering ? 4 : 1;
        const sf::IntRect upper(2 * Cell, armRow * Cell, Cell, Cell);
        const sf::IntRect lower(2 * Cell, (armRow + 1) * Cell, Cell, Cell);
        verticalLimb(image, upper, 9, 27, 4, 30, true, flowering);
        paintElbow(image, lower, flowering);
        if (flowering) {
            blossom(image, upper, 18, 7);
        }
        outlineShapes(image, upper);
        outlineShapes(image, lower);
        // Open the seams where the arm meets the stem and its two cells meet.
        for (int y = 9; y < 23; ++y) {
            image.setPixel(lower.left, lower.top + y, cactusFlesh((y - 8) / 16.0, y, flowering));
        }
        for (int x = 10; x < 26; ++x) {
            image.setPixel(lower.left + x, lower.top, cactusFlesh((x - 9) / 18.0, x, flowering));
            image.setPixel(upper.left + x, upper.top + Cell - 1, cactusFlesh((x - 9) / 18.0, x, flowering));
        }
    }
}

// Centre line of a snake's body, t from 0 (tail) to 1 (head), as a distance
// along its crawl and a sideways swing; the wiggle travels with `phase`.
struct Spine {
    double along, across, radius;
};

Spine spineAt(double t, double phase) {
    const double along = 10 + t * 64;
    const double across = std::sin(t * 3.0 * pi - phase) * (7 - 5 * t);
    // Thin at the tail, fullest behind the middle, a neck before the head.
    const double body = 1.2 + 3.6 * std::sin(std::min(t * 1.5, 1.0) * pi / 2);
    const double neck = t > 0.82 ? 1 - 0.3 * std::sin((t - 0.82) / 0.18 * pi / 2) : 1.0;
    return {along, across, body * neck};
}

// Draws one frame; the snake crawls towards +x (sideways sheet) or -y
// (upright sheet), mirrored for the opposite facing. Drawing in place keeps
// the light from the top left on every facing.
void paintSnake(sf::Image& image, int ox, int oy, double phase, bool vertical, bool flipped) {
    const sf::IntRect clip(ox, oy, 90, 90);
    auto place = [&](double along, double across, double& x, double& y) {
        if (vertical) {
            // Crawling up the head is at the top; crawling down, at the bottom.
            x = ox + 45 + across;
            y = flipped ? oy + along + 4 : oy + 92 - along;
        } else {
            x = flipped ? ox + 90 - along : ox + along;
            y = oy + 70 + across;
        }
    };
    for (int i = 0; i <= 160; ++i) {
        const double t = i / 160.0;
        const Spine s = spineAt(t, phase);
        double x = 0;
        double y = 0;
        place(s.along, s.across, x, y);
        // Dark saddles across the back every few steps.
        const double bias = (i / 7) % 3 == 0 ? -0.22 : 0.05;
        litBall(image, clip, x, y, s.radius, s.radius, Palette::snake, bias, 0.0, 900);
    }
    const Spine neck = spineAt(1.0, phase);
    double hx = 0;
    double hy = 0;
    place(neck.along + 4, neck.across, hx, hy);
    const double headW = vertical ? 4.6 : 6.5;
    const double headH = vertical ? 6.5 : 4.6;
    litBall(image, clip, hx, hy, headW, headH, Palette::snake, 0.12, 0.0, 901);
    outlineShapes(image, clip);
    // Eyes on either side of the head, and the flicking tongue ahead of it.
    const sf::Color eye{250, 220, 80};
    const sf::Color tongue{200, 40, 50};
    double ex = 0;
    double ey = 0;
    for (const double side : {-2.6, 2.6}) {
        place(neck.along + 6, neck.across + side, ex, ey);
        putPixel(image, clip, static_cast<int>(ex), static_cast<int>(ey), Palette::outline);
    }
    place(neck.along + 6, neck.across - 2.6, ex, ey);
    putPixel(image, clip, static_cast<int>(ex) + (vertical ? 0 : 0), static_cast<int>(ey) - 1, eye);
    for (int k = 0; k < 5; ++k) {
        place(neck.along + 11 + k, neck.across, ex, ey);
        putPixel(image, clip, static_cast<int>(ex), static_cast<int>(ey), tongue);
    }
    for (const double side : {-1.0, 1.0}) {
        place(neck.along + 16, neck.across + side, ex, ey);
        putPixel(image, clip, static_cast<int>(ex), static_cast<int>(ey), tongue);
    }
}

} // namespace

std::vector<Picture> paint() {
    std::vector<Picture> pictures;
    Picture cactus = makePicture(AssetFiles::cactus, 3 * Cell, 6 * Cell, 3, 6);
    paintCactus(cactus);
    pictures.push_back(std::move(cactus));

    Picture shadow = makePicture(AssetFiles::cactusShadow, 64, 28);
    softEllipse(shadow.image, 34, 15, 29, 12, 255);
    pictures.push_back(std::move(shadow));

    // Column 1 faces right (or up), column 0 left (or down); column 2 is a
    // resting pose; rows are the two steps of the crawl.
    for (int sheet = 0; sheet < 2; ++sheet) {
        const bool vertical = sheet == 1;
        Picture snake =
            makePicture(vertical ? AssetFiles::snakeVertical : AssetFiles::snakeHorizontal, 270, 180, 3, 2);
        for (int row = 0; row < 2; ++row) {
            const double phase = row * pi * 0.9;
            paintSnake(snake.image, 90, row * 90, phase, vertical, false);
            paintSnake(snake.image, 0, row * 90, phase, vertical, true);
            paintSnake(snake.image, 180, row * 90, phase + pi / 2, vertical, false);
        }
        pictures.push_back(std::move(snake));
    }
    return pictures;
}

} // namespace LUM::AssetGen::Critters
