/*
 * A posed body is built from round limbs in the character's own space, turned by its facing and
 * projected onto a small pixel grid. Each grid pixel keeps the colour, depth, part and layer of
 * the nearest surface, so limbs may be drawn in nearly any order. Ramps need their layers before
 * the limbs that use them are drawn, and marks go on after the surfaces they decorate. Finally
 * finish adds outlines from the stored depths and copies the result into a sheet.
 */
#include "assetgen/Figure.hpp"

#include "assetgen/Palette.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace LUM::AssetGen {

namespace {

// The view looks down at the ground at a slant: heights shrink a little and
// nearer ground moves down the screen.
constexpr double heightScale = 0.92;
// The squares of the two scales add up to 0.99, so screenY and depth together act almost as a
// plain rotation. Depth therefore stays in about the same unit as screen pixels, and limb can add
// a radius to it.
constexpr double groundScale = 0.38;

} // namespace

// Takes a unit normal in screen space, y downwards and z towards the viewer; surfaces facing away
// get 0. The numbers match the light in Draw.cpp and must change together with it.
double lambertLight(double nx, double ny, double nz) {
    return std::max(0.0, nx * -0.55 + ny * -0.62 + nz * 0.56);
}

// Depths start at minus infinity, so the first surface to reach a pixel wins at any finite depth.
// Part -1 means that nothing was drawn there.
Figure::Figure(unsigned width, unsigned height, double footY, double facing)
    : width(width), height(height), footY(footY), cosine(std::cos(facing)), sine(std::sin(facing)),
      colors(width * height, sf::Color::Transparent),
      depths(width * height, -std::numeric_limits<double>::infinity()), parts(width * height, -1),
      layers(width * height, 0) {}

// Ramps are recognised by address, so limbs must be given the same object and not a copy. The
// layer is looked up while drawing: a later change leaves pixels already plotted as they are.
void Figure::assignLayer(const Ramp& ramp, int layer) {
    for (auto& [known, assigned] : rampLayers) {
        if (known == &ramp) {
            assigned = layer;
            return;
        }
    }
    rampLayers.emplace_back(&ramp, layer);
}

int Figure::layerOf(const Ramp& ramp) const {
    for (const auto& [known, layer] : rampLayers) {
        if (known == &ramp) {
            return layer;
        }
    }
    // Ramps without an assignment share layer 0.
    return 0;
}

Point3 Figure::toWorld(Point3 p) const {
    // The character's right is the facing turned a quarter clockwise on the ground.
    const double gx = p.x * -sine + p.z * cosine;
    // Positive z is nearer the viewer. At facing 0 the character looks to the right of the screen,
    // with its right side towards the viewer; at a quarter turn it faces the viewer.
    const double gz = p.x * cosine + p.z * sine;
    return {gx, p.y, gz};
}

double Figure::screenX(Point3 p) const {
    return width / 2.0 + toWorld(p).x;
}

double Figure::screenY(Point3 p) const {
    const Point3 w = toWorld(p);
    // A point 10 higher moves 9.2 rows up, and one 10 nearer moves 3.8 rows down.
    return footY - w.y * heightScale + w.z * groundScale;
}

// Larger is nearer. Height counts too, because the view comes from above.
double Figure::depth(Point3 p) const {
    const Point3 w = toWorld(p);
    return w.z * heightScale + w.y * groundScale;
}

void Figure::plot(int x, int y, double z, sf::Color c, int part, int layer) {
    if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) {
        return;
    }
    const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width;
    // At equal depth the surface drawn first stays.
    if (z > depths[i]) {
        depths[i] = z;
        colors[i] = c;
        parts[i] = part;
        layers[i] = layer;
    }
}

void Figure::limb(Point3 a, Point3 b, double ra, double rb, const Ramp& ramp, int part, double bias) {
    // Only the end points are projected; the radii are taken as screen pixels and never
    // foreshortened.
    const double ax = screenX(a), ay = screenY(a), az = depth(a);
    const double bx = screenX(b), by = screenY(b), bz = depth(b);
    const double vx = bx - ax, vy = by - ay;
    const double length2 = std::max(1e-9, vx * vx + vy * vy);
    const double reach = std::max(ra, rb) + 1;
    const int layer = layerOf(ramp);
    for (int y = static_cast<int>(std::min(ay, by) - reach); y <= static_cast<int>(std::max(ay, by) + reach);
         ++y) {
        for (int x = static_cast<int>(std::min(ax, bx) - reach);
             x <= static_cast<int>(std::max(ax, bx) + reach); ++x) {
            const double wx = x + 0.5 - ax, wy = y + 0.5 - ay;
            const double t = std::clamp((wx * vx + wy * vy) / length2, 0.0, 1.0);
            const double r = ra + (rb - ra) * t;
            const double ox = wx - vx * t, oy = wy - vy * t;
            const double d2 = (ox * ox + oy * oy) / (r * r);
            if (d2 > 1) {
                continue;
            }
            // The surface bulges towards the viewer, so the middle of a limb of radius 4 is 4
            // nearer than its rim and crossing limbs meet in a curve. Unlike litLimb, the normal
            // uses the whole offset, which shades the ends as half balls.
            const double nz = std::sqrt(1 - d2);
            const double shadeT = 0.1 + 0.85 * lambertLight(ox / r, oy / r, nz) + bias;
            plot(x, y, az + (bz - az) * t + nz * r, ramp.at(shadeT), part, layer);
        }
    }
}

void Figure::ball(Point3 centre, double radius, const Ramp& ramp, int part, double bias) {
    // With equal ends the axis has no length, t stays 0 and the limb shrinks to one round cap.
    limb(centre, centre, radius, radius, ramp, part, bias);
}

// Recolours without touching depth, part or layer, so a mark belongs to the layer of its surface.
// Empty pixels are infinitely far away and fail the depth test.
void Figure::mark(Point3 p, int w, int h, sf::Color c) {
    // Rounds to whole pixels: a width of 3 at 20.2 starts at 19 and covers 19 to 21.
    const int x0 = static_cast<int>(std::floor(screenX(p) - w / 2.0 + 0.5));
    const int y0 = static_cast<int>(std::floor(screenY(p) - h / 2.0 + 0.5));
    const double z = depth(p);
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) {
                continue;
            }
            const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width;
            // Only on a surface that is at the mark's own depth, i.e. not
            // hidden behind the nose, a hand or the far side of the head.
            if (std::abs(depths[i] - z) < 4.5) {
                colors[i] = c;
            }
        }
    }
}

// A negative layer copies the whole figure. The buffers are not changed, so it can be called once
// per layer. Empty pixels are skipped and leave dst as it was; the target area must fit inside
// dst.
void Figure::finish(sf::Image& dst, int ox, int oy, int layer) const {
    auto at = [&](int x, int y) {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width;
    };
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < static_cast<int>(width) && y < static_cast<int>(height) &&
               colors[at(x, y)].a > 0;
    };
    for (int y = 0; y < static_cast<int>(height); ++y) {
        for (int x = 0; x < static_cast<int>(width); ++x) {
            if (!opaque(x, y)) {
                continue;
            }
            const std::size_t i = at(x, y);
            // Rims and creases are still judged against the whole figure, so a layer gets no
            // outline where it merely meets another.
            if (layer >= 0 && layers[i] != layer) {
                continue;
            }
            sf::Color c = colors[i];
            const bool rim = !opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1);
            bool crease = false;
            // A pixel just behind a nearer part gets a dark line, so an arm
            // in front of the body stays readable.
            const int nx[4] = {1, -1, 0, 0};
            const int ny[4] = {0, 0, 1, -1};
            for (int k = 0; k < 4 && !rim; ++k) {
                if (opaque(x + nx[k], y + ny[k])) {
                    const std::size_t j = at(x + nx[k], y + ny[k]);
                    // The farther pixel takes the line. An arm at depth 12 creases a body at 6,
                    // but not one at 8; limbs sharing a part number join without a seam.
                    if (parts[j] != parts[i] && depths[j] > depths[i] + 5) {
                        crease = true;
                    }
                }
            }
            if (rim) {
                c = mix(shade(c, 0.35), Palette::outline, 0.5);
                c.a = 255;
            } else if (crease) {
                c = mix(shade(c, 0.55), Palette::outline, 0.3);
            }
            dst.setPixel(ox + x, oy + y, c);
        }
    }
}

} // namespace LUM::AssetGen
