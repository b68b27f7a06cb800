#pragma once
// A tiny depth-buffered painter for the character: limbs are capsules and
// heads balls in the character's own 3D frame (x to its right, y up, z
// forward), turned to face a direction and seen from above and in front, lit
// from the top left. Turning one model is what keeps the eight walking
// directions and the hair sheet consistent with each other.

#include "assetgen/Ramp.hpp"

#include <SFML/Graphics/Image.hpp>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace LUM::AssetGen {

struct Point3 {
    double x, y, z;
};

class Figure final {
public:
    // A frame of `width` x `height` whose feet stand at (width / 2, footY);
    // `facing` is the direction faced on the ground in radians, 0 to the
    // right of the screen and pi / 2 towards the viewer.
    Figure(unsigned width, unsigned height, double footY, double facing);

    // A capsule from a to b with radii ra and rb; `part` groups pieces that
    // should not be outlined against each other.
    void limb(Point3 a, Point3 b, double ra, double rb, const Ramp& ramp, int part, double bias = 0);
    void ball(Point3 centre, double radius, const Ramp& ramp, int part, double bias = 0);
    // A mark of w x h pixels on the surface at p, drawn only where p faces the
    // viewer and is not hidden (eyes, a mouth).
    void mark(Point3 p, int w, int h, sf::Color c);

    // Whether the surface point of the ball around `centre` seen at this
    // pixel is inside `zone` (a test on the unit normal in the character's
    // frame): used to paint hair as a shell over the head.
    template <class Zone> void shell(Point3 centre, double radius, const Ramp& ramp, Zone zone);

    // Pixels painted from `ramp` from now on belong to `layer` (0, the rest of the figure, otherwise),
    // so that the clothes can be cut out of the finished frame and coloured on their own.
    void assignLayer(const Ramp& ramp, int layer);

    // The painted frame with its outline, copied to (x, y) of dst; with a `layer` of 0 or more, only
    // the pixels of that layer (their outline is the figure's, not the layer's).
    void finish(sf::Image& dst, int x, int y, int layer = -1) const;

    [[nodiscard]] double screenX(Point3 p) const;
    [[nodiscard]] double screenY(Point3 p) const;
    [[nodiscard]] double depth(Point3 p) const;

private:
    void plot(int x, int y, double z, sf::Color c, int part, int layer = 0);
    [[nodiscard]] int layerOf(const Ramp& ramp) const;
    [[nodiscard]] Point3 toWorld(Point3 p) const;

    unsigned width;
    unsigned height;
    double footY;
    double cosine;
    double sine;
    std::vector<sf::Color> colors;
    std::vector<double> depths;
    std::vector<int> parts;
    std::vector<int> layers;
    std::vector<std::pair<const Ramp*, int>> rampLayers;
};

[[nodiscard]] double lambertLight(double nx, double ny, double nz);

template <class Zone> void Figure::shell(Point3 centre, double radius, const Ramp& ramp, Zone zone) {
    const double cx = screenX(centre);
    const double cy = screenY(centre);
    const double cz = depth(centre);
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y) {
        for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
            const double nx = (x + 0.5 - cx) / radius;
            const double ny = (y + 0.5 - cy) / radius;
            const double d2 = nx * nx + ny * ny;
            if (d2 > 1) {
                continue;
            }
            const double nz = std::sqrt(1 - d2);
            // Back from the screen to the character's frame: undo the tilt of
            // the view, then the turn.
            const double up = -ny * 0.92 + nz * 0.38;
            const double toViewer = ny * 0.38 + nz * 0.92;
            const double right = nx * -sine + toViewer * cosine;
            const double forward = nx * cosine + toViewer * sine;
            if (!zone(right, up, forward, x, y)) {
                continue;
            }
            const double shadeT = 0.1 + 0.85 * lambertLight(nx, ny, nz);
            plot(x, y, cz + nz * radius, ramp.at(shadeT + 0.1 * (std::sin(x * 1.3 + up * 9) > 0.6 ? 1 : 0)),
                 99, layerOf(ramp));
        }
    }
}

} // namespace LUM::AssetGen
