#include "assetgen/TreeArt.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>

namespace LUM::AssetGen::Trees {

namespace {

// The trunk is this wide where it leaves the branches, centred in its piece.
constexpr double trunkHalf = 21;

struct Leaf {
    double x, y, r;
};

// Bark: vertical furrows that wander a little, lit from the left.
sf::Color barkAt(double u, int x, int y) {
    const double furrow = std::sin(x * 0.9 + std::sin(y * 0.11 + x) * 1.3);
    double t = 0.75 - 0.6 * u + 0.18 * furrow + 0.12 * (hashUnit(x, y / 3, 401) - 0.5);
    return Palette::bark.dithered(t, x, y);
}

// A column of bark from y0 to y1 in the piece at (ox, oy), centred on cx,
// widening into roots over the last `roots` pixels; `notch` cuts a wedge of
// that depth into the right side at height notchY.
void paintTrunk(sf::Image& image, const sf::IntRect& clip, double cx, double y0, double y1, double roots,
                double notch, double notchY) {
    for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
        const double fromFoot = y1 - y;
        double half = trunkHalf;
        if (fromFoot < roots) {
            const double k = 1 - fromFoot / roots;
            half += 18 * k * k;
        }
        for (int x = static_cast<int>(cx - half - 1); x <= static_cast<int>(cx + half + 1); ++x) {
            const double u = (x + 0.5 - (cx - half)) / (2 * half);
            if (u < 0 || u > 1) {
                continue;
            }
            sf::Color c = barkAt(u, x - clip.left, y - clip.top);
            if (notch > 0) {
                const double dy = std::abs(y + 0.5 - notchY);
                const double depth = notch * (1 - dy / (notch * 0.8));
                if (depth > 0 && x + 0.5 > cx + trunkHalf - depth) {
                    // Fresh pale wood inside the cut, darker on its lower face.
                    if (x + 0.5 > cx + trunkHalf - depth + 1.5) {
                        continue;
                    }
                    c = Palette::wood[y < notchY ? 2 : 1];
                }
                if (depth > -1.5 && depth <= 0 && x + 0.5 > cx + trunkHalf - notch * 0.9) {
                    c = Palette::wood[3];
                }
            }
            putPixel(image, clip, x, y, c);
        }
    }
}

void paintChips(sf::Image& image, const sf::IntRect& clip, double cx, double cy, int count,
                std::uint64_t seed) {
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(cx + rng.range(-30, 45));
        const int y = static_cast<int>(cy + rng.range(-6, 6));
        putPixel(image, clip, x, y, Palette::wood[3]);
        putPixel(image, clip, x + 1, y, Palette::wood[1]);
        putPixel(image, clip, x + 1, y + 1, Palette::outline);
    }
}

void paintCrown(sf::Image& image, bool forBranches) {
    const sf::IntRect crown(0, 0, 360, 270);
    Rng rng(4001);
    std::vector<Leaf> leaves;
    // Clusters spread over a dome, the biggest in the middle.
    for (int i = 0; i < 34; ++i) {
        const double angle = rng.range(0, 6.2831853f);
        const double dist = std::sqrt(rng.uniform());
        const double r = 62 - 26 * dist + rng.range(-6, 6);
        leaves.push_back(
            {180 + std::cos(angle) * dist * (170 - r), 150 + std::sin(angle) * dist * (112 - r * 0.6), r});
    }
    // The underside hangs down to the crown's lower edge, where the branches
    // take over.
    for (int i = 0; i < 9; ++i) {
        leaves.push_back({72 + i * 27.0 + rng.range(-5, 5), 240 + rng.range(-4, 4), 32 + rng.range(-4, 4)});
    }
    // Back to front, so the lower clusters overlap the upper ones.
    std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.y < b.y; });
    for (const Leaf& leaf : leaves) {
        const double depth = (leaf.y - 40) / 230;
        litBall(image, crown, leaf.x, leaf.y, leaf.r, leaf.r * 0.9, Palette::forestLeaf, 0.08 - 0.25 * depth,
                0.35, static_cast<std::uint32_t>(leaf.x * 7 + leaf.y));
    }
    outlineShapes(image, crown);
    (void)forBranches;
}

// The band below the crown: the trunk splitting into boughs, with leaves
// hanging from them unless the branches were stripped.
void paintBranches(sf::Image& image, const sf::IntRect& area, bool leafy) {
    const double cx = area.left + 180;
    const double top = area.top;
    // The trunk runs up through the band to meet the crown.
    paintTrunk(image, area, cx, top, top + 90, 0, 0, 0);
    const double boughs[4][4] = {{-1, 60, 110, 8}, {1, 55, 120, 8}, {-1, 30, 60, 6}, {1, 25, 70, 6}};
    for (const auto& b : boughs) {
        const double sx = cx + b[0] * 10;
        const double sy = top + b[1];
        const double ex = cx + b[0] * (leafy ? b[2] : b[2] * 0.35);
        const double ey = top + (leafy ? 8 : b[1] - 18);
        litLimb(image, area, sx, sy, ex, ey, b[3], b[3] * 0.45, Palette::bark, 0.05);
        if (!leafy) {
            // A sawn stub shows pale wood at its end.
            fillEllipse(image, area, ex, ey, b[3] * 0.5, b[3] * 0.5, Palette::wood[2]);
        }
    }
    if (leafy) {
        Rng rng(4101);
        for (int i = 0; i < 16; ++i) {
            // Under the crown the leaves hang from its edge; further out they
            // droop from the bough tips.
            const double side = i % 2 == 0 ? -1 : 1;
            const double reach = rng.range(30, 160);
            const double x = cx + side * reach;
            const double r = rng.range(16, 26);
            const double y = top + (reach < 120 ? rng.range(0, 22)
                                                : std::max(r + 2, static_cast<double>(rng.range(28, 55))));
            litBall(image, area, x, y, r, r * 0.8, Palette::forestLeaf, -0.2, 0.4,
                    static_cast<std::uint32_t>(i + 77));
        }
    }
    outlineShapes(image, area, true, true);
}

// Stump: a short trunk with the sawn face seen from above.
void paintStump(sf::Image& image) {
    const sf::IntRect area(540, 90, 180, 180);
    const double cx = 540 + 90;
    paintTrunk(image, area, cx, 90 + 120, 90 + 176, 34, 0, 0);
    for (int y = 90 + 108; y < 90 + 134; ++y) {
        for (int x = static_cast<int>(cx - trunkHalf - 1); x <= cx + trunkHalf + 1; ++x) {
            const double dx = (x + 0.5 - cx) / (trunkHalf + 0.5);
            const double dy = (y + 0.5 - (90 + 121)) / 11.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= 1) {
                const double ring = std::sin(d * 16);
                putPixel(image, area, x, y,
                         d > 0.82 ? Palette::bark[3] : Palette::wood.at(0.6 + 0.25 * ring - 0.3 * dy));
            }
        }
    }
    paintChips(image, area, cx, 90 + 172, 18, 4301);
    outlineShapes(image, area);
}

// The fallen trunk: the whole log, its sawn foot at the bottom.
void paintFallenTrunk(sf::Image& image) {
    const sf::IntRect area(540, 270, 180, 270);
    const double cx = 540 + 90;
    paintTrunk(image, area, cx, 270 + 8, 270 + 262, 0, 0, 0);
    fillEllipse(image, area, cx, 270 + 12, trunkHalf - 1, 7, Palette::bark[2]);
    for (int y = 270 + 250; y < 270 + 270; ++y) {
        for (int x = static_cast<int>(cx - trunkHalf); x <= cx + trunkHalf; ++x) {
            const double dx = (x + 0.5 - cx) / trunkHalf;
            const double dy = (y + 0.5 - (270 + 259)) / 9.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= 1) {
                putPixel(image, area, x, y, Palette::wood.at(0.55 + 0.3 * std::sin(d * 14)));
            }
        }
    }
    outlineShapes(image, area);
}

} // namespace

std::vector<Picture> paint() {
    std::vector<Picture> pictures;
    Picture sheet = makePicture(AssetFiles::tree, 720, 540, 8, 6);
    sf::Image& image = sheet.image;

    paintCrown(image, false);
    paintBranches(image, {0, 270, 360, 90}, true);
    paintBranches(image, {360, 0, 360, 90}, false);

    // Trunk stages, foot at y = 175 of each 180 x 180 piece.
    const struct {
        int left, top;
        double notch;
        int chips;
    } stages[] = {{90, 360, 0, 0}, {360, 360, 10, 6}, {360, 180, 19, 16}};
    for (const auto& stage : stages) {
        const sf::IntRect area(stage.left, stage.top, 180, 180);
        paintTrunk(image, area, stage.left + 90, stage.top, stage.top + 176, 34, stage.notch,
                   stage.top + 132);
        paintChips(image, area, stage.left + 90, stage.top + 172, stage.chips, 4200 + stage.left);
        outlineShapes(image, area, true, false);
    }

    paintStump(image);
    paintFallenTrunk(image);
    pictures.push_back(std::move(sheet));

    Picture shadow = makePicture(AssetFiles::treeShadow, 240, 112);
    softEllipse(shadow.image, 126, 60, 112, 46, 255);
    pictures.push_back(std::move(shadow));

    Picture axe = makePicture(AssetFiles::axe, 40, 40);
    const sf::IntRect clip(0, 0, 40, 40);
    paintAxe(axe.image, clip, 2, 2, 1.1, Palette::metal);
    outlineShapes(axe.image, clip);
    pictures.push_back(std::move(axe));
    return pictures;
}

} // namespace LUM::AssetGen::Trees
