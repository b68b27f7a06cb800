/*
 * Curved shapes are rasterised by testing the centre of a pixel (x + 0.5) against the shape's
 * equation. The lit ones turn a surface normal and one fixed light into a brightness, and a Ramp
 * picks the colour for it. They write through putPixel, which replaces what was there, so later
 * shapes cover earlier ones; blendPixel is the one that mixes. A clip must lie inside the image,
 * because putPixel checks the clip alone. Outlining comes after painting, since outlineShapes
 * derives the rim from the colours it finds.
 */
#include "assetgen/Draw.hpp"

#include "assetgen/Palette.hpp"
#include "assetgen/Picture.hpp"
#include "assetgen/Rng.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace LUM::AssetGen {

// The image starts fully transparent, which outlineShapes and blendPixel read as empty. The grid
// is just recorded: nothing here checks that it divides the size evenly.
Picture makePicture(const std::string& file, unsigned width, unsigned height, unsigned columns,
                    unsigned rows) {
    Picture picture;
    picture.file = file;
    picture.image.create(width, height, sf::Color::Transparent);
    picture.columns = columns;
    picture.rows = rows;
    return picture;
}

void blendPixel(sf::Image& image, int x, int y, sf::Color c) {
    const auto size = image.getSize();
    if (x < 0 || y < 0 || x >= static_cast<int>(size.x) || y >= static_cast<int>(size.y) || c.a == 0) {
        return;
    }
    const sf::Color under = image.getPixel(x, y);
    // An opaque top or an empty pixel below needs no mixing, and the copy keeps c's own alpha.
    if (c.a == 255 || under.a == 0) {
        image.setPixel(x, y, c);
        return;
    }
    const double a = c.a / 255.0;
    // What shows through from below. Alpha 128 over alpha 128 gives a = 0.502, b = 0.25 and a
    // resulting alpha of 192. Transparent c has already returned, so the division by out never
    // meets zero.
    const double b = under.a / 255.0 * (1 - a);
    const double out = a + b;
    auto channel = [&](sf::Uint8 top, sf::Uint8 bottom) {
        return static_cast<sf::Uint8>(std::lround((top * a + bottom * b) / out));
    };
    image.setPixel(x, y,
                   {channel(c.r, under.r), channel(c.g, under.g), channel(c.b, under.b),
                    static_cast<sf::Uint8>(std::lround(out * 255))});
}

void putPixel(sf::Image& image, const sf::IntRect& clip, int x, int y, sf::Color c) {
    if (clip.contains(x, y)) {
        image.setPixel(x, y, c);
    }
}

void fillEllipse(sf::Image& image, const sf::IntRect& clip, double cx, double cy, double rx, double ry,
                 sf::Color c) {
    // The casts truncate, so one spare pixel on each side keeps the rim from being lost; the test
    // inside decides. A zero radius draws nothing, as its quotients are never within 1.
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y) {
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) {
                putPixel(image, clip, x, y, c);
            }
        }
    }
}

// Replaces alpha too, so a transparent colour erases. The area must lie inside the image.
void fillRect(sf::Image& image, const sf::IntRect& area, sf::Color c) {
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            image.setPixel(x, y, c);
        }
    }
}

void outlineShapes(sf::Image& image, const sf::IntRect& area, bool openTop, bool openBottom) {
    // Pixels beyond the area count as empty, so a shape touching its edge gets a rim there, unless
    // that side is open and counts as filled. Both tests come before getPixel, which must not be
    // asked for a pixel outside the image.
    auto opaque = [&](int x, int y) {
        if ((openTop && y < area.top) || (openBottom && y >= area.top + area.height)) {
            return true;
        }
        return area.contains(x, y) && image.getPixel(x, y).a >= 128;
    };
    std::vector<std::pair<int, int>> rim;
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            if (opaque(x, y) &&
                (!opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1))) {
                rim.emplace_back(x, y);
            }
        }
    }
    for (const auto& [x, y] : rim) {
        const sf::Color c = image.getPixel(x, y);
        // Calling this twice on one area would darken the same rim again, so outline once, when
        // the shapes are complete.
        sf::Color dark = mix(shade(c, 0.42), Palette::outline, 0.45);
        dark.a = 255;
        image.setPixel(x, y, dark);
    }
}

// Transparent pixels are copied as well and erase what they land on. Within a single image the two
// rectangles must not overlap, or pixels already overwritten would be read.
void copyRect(const sf::Image& src, const sf::IntRect& from, sf::Image& dst, int x, int y, bool mirror) {
    for (int j = 0; j < from.height; ++j) {
        for (int i = 0; i < from.width; ++i) {
            // Mirrored, the first column comes from the last: left 10 and width 4 start at 13 and
            // end at 10.
            const int sx = mirror ? from.left + from.width - 1 - i : from.left + i;
            dst.setPixel(x + i, y + j, src.getPixel(sx, from.top + j));
        }
    }
}

void softEllipse(sf::Image& image, double cx, double cy, double rx, double ry, sf::Uint8 alpha) {
    const auto size = image.getSize();
    for (unsigned y = 0; y < size.y; ++y) {
        for (unsigned x = 0; x < size.x; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Full alpha holds up to d = 0.75. At d = 0.9, t is 0.4 and rounds up to 0.5, so an
            // alpha of 200 becomes 100. Overlapping ellipses replace each other and do not add up.
            if (d < 1.0) {
                // A flat core with a short falloff reads as a shadow, not a blur.
                const double t = std::clamp((1.0 - d) / 0.25, 0.0, 1.0);
                // Four alpha steps keep the stepped pixel-art edge.
                const double stepped = std::ceil(t * 4) / 4;
                image.setPixel(x, y, {255, 255, 255, static_cast<sf::Uint8>(std::lround(alpha * stepped))});
            }
        }
    }
}

} // namespace LUM::AssetGen

namespace LUM::AssetGen {

namespace {

// The one light of the game: from the top left, a little towards the viewer.
constexpr double lightX = -0.55;
// Negative is up, as image rows grow downwards. The three parts have a squared length of 1.0005,
// so the light times a unit normal stays within about 1.
constexpr double lightY = -0.62;
constexpr double lightZ = 0.56;

} // namespace

void litBall(sf::Image& image, const sf::IntRect& clip, double cx, double cy, double rx, double ry,
             const Ramp& ramp, double bias, double rough, std::uint32_t seed) {
    // The box reaches 1.2 radii to leave room for bumps of the frayed rim. Dividing the
    // coordinates by 3 gives neighbouring pixels the same noise, so the rim breaks up in small
    // chunks.
    for (int y = static_cast<int>(cy - ry * 1.2) - 1; y <= static_cast<int>(cy + ry * 1.2) + 1; ++y) {
        for (int x = static_cast<int>(cx - rx * 1.2) - 1; x <= static_cast<int>(cx + rx * 1.2) + 1; ++x) {
            const double nx = (x + 0.5 - cx) / rx;
            const double ny = (y + 0.5 - cy) / ry;
            const double d2 = nx * nx + ny * ny;
            const double fray = 1.0 + rough * (hashUnit(x / 3, y / 3, seed) - 0.5);
            if (d2 > fray * fray) {
                continue;
            }
            // Frayed pixels can lie outside the unit circle; capping d2 treats them as the edge,
            // facing sideways, and keeps the root real.
            const double nz = std::sqrt(std::max(0.0, 1.0 - std::min(d2, 1.0)));
            const double lambert = std::max(0.0, nx * lightX + ny * lightY + nz * lightZ);
            // The unlit side stays at 0.12 and full light gives 0.92, before bias and the noise in
            // blocks of 2 x 2.
            double t = 0.12 + 0.8 * lambert + bias;
            t += 0.16 * (hashUnit(x / 2, y / 2, seed + 1) - 0.5);
            putPixel(image, clip, x, y, ramp.dithered(t, x, y));
        }
    }
}

void litLimb(sf::Image& image, const sf::IntRect& clip, double x0, double y0, double x1, double y1, double r0,
             double r1, const Ramp& ramp, double bias) {
    const double vx = x1 - x0;
    const double vy = y1 - y0;
    // The floor prevents a division by zero when both ends coincide; the limb is then an evenly
    // lit disc.
    const double length2 = std::max(1e-9, vx * vx + vy * vy);
    const double length = std::sqrt(length2);
    // Unit normal of the limb's axis, for the cylinder's shading.
    const double px = -vy / length;
    const double py = vx / length;
    const double reach = std::max(r0, r1) + 1;
    for (int y = static_cast<int>(std::min(y0, y1) - reach); y <= static_cast<int>(std::max(y0, y1) + reach);
         ++y) {
        for (int x = static_cast<int>(std::min(x0, x1) - reach);
             x <= static_cast<int>(std::max(x0, x1) + reach); ++x) {
            const double wx = x + 0.5 - x0;
            const double wy = y + 0.5 - y0;
            // Position of the nearest point on the axis, 0 at the first end and 1 at the second.
            // Clamping rounds off the ends, and radii 2 and 1 give 1.5 halfway.
            const double t = std::clamp((wx * vx + wy * vy) / length2, 0.0, 1.0);
            const double r = r0 + (r1 - r0) * t;
            const double ox = wx - vx * t;
            const double oy = wy - vy * t;
            const double d = std::hypot(ox, oy);
            if (d > r) {
                continue;
            }
            // Signed offset across the axis, from -1 to 1. The normal is built from this and nz
            // alone, so the shading does not change along the limb's length or when its ends are
            // swapped.
            const double side = (ox * px + oy * py) / r;
            const double nz = std::sqrt(std::max(0.0, 1 - side * side));
            const double lambert = std::max(0.0, side * (px * lightX + py * lightY) + nz * lightZ);
            putPixel(image, clip, x, y, ramp.dithered(0.12 + 0.8 * lambert + bias, x, y));
        }
    }
}

} // namespace LUM::AssetGen

namespace LUM::AssetGen {

void paintAxe(sf::Image& image, const sf::IntRect& clip, double x, double y, double scale, const Ramp& head) {
    litLimb(image, clip, x + 8 * scale, y + 28 * scale, x + 21 * scale, y + 5 * scale, 1.9 * scale,
            1.6 * scale, Palette::wood, -0.15);
    // Painted after the haft so that the head covers it. Pixels are converted back to the 32-unit
    // box, so the proportions hold at any positive scale.
    for (int py = static_cast<int>(y); py < static_cast<int>(y + 32 * scale); ++py) {
        for (int px = static_cast<int>(x); px < static_cast<int>(x + 32 * scale); ++px) {
            const double u = (px + 0.5 - x) / scale;
            const double v = (py + 0.5 - y) / scale;
            const double dx = (u - 22.5) / 7.0;
            const double dy = (v - 10.5) / 7.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The head: a rounded blade, cut straight where it grips the haft.
            if (d > 1 || u < 19.5 + 0.3 * (v - 10.5)) {
                continue;
            }
            // Brightest towards the top left, matching the light: 0.85 at the top of the blade and
            // 0.15 at the bottom.
            double t = 0.5 - 0.35 * dy - 0.2 * dx;
            if (d > 0.78 && dx > 0) {
                t = 0.95; // the honed edge catches the light
            }
            putPixel(image, clip, px, py, head.at(t));
        }
    }
}

} // namespace LUM::AssetGen
