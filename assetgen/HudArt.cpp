/*
 * Paints the HUD pictures pixel by pixel in palette colours. Straight-edged pieces get their shape
 * from roundedBox, whose distance sorts each pixel into rim, bevel or fill; the mask and ring use
 * the distance from their centre instead. buttonSheet draws a face and then its icon into each
 * frame, in that order because the icon lies on top. Bevels, ring and arrow are shaded for a light
 * at the top left, so a change to one should be matched in the others.
 */
#include "assetgen/HudArt.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>

namespace LUM::AssetGen::Hud {

namespace {

// Distance outside a rounded rectangle (negative inside).
double roundedBox(double px, double py, double left, double top, double width, double height, double radius) {
    const double cx = left + width / 2;
    const double cy = top + height / 2;
    // Folding the point around the centre lets one corner stand for all four. For a 28 x 28 box at
    // (2, 2) with radius 5, the point (2.5, 16.5) gives qx = 13.5 - 9 = 4.5 and qy = -8.5, so the
    // result is 4.5 - 5 = -0.5, half a pixel inside.
    const double qx = std::abs(px - cx) - (width / 2 - radius);
    const double qy = std::abs(py - cy) - (height / 2 - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

// A raised button: bevelled face lit from the top left, dark rim.
void buttonFace(sf::Image& image, int ox, int oy, double left, double top, double width, double height,
                double lift, bool pressed) {
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Sampling at the pixel's centre keeps the shape symmetric within the frame.
            const double d = roundedBox(x + 0.5, y + 0.5, left, top, width, height, 5);
            if (d > 0) {
                continue;
            }
            sf::Color c;
            if (d > -1.2) {
                c = Palette::outline;
            } else if (d > -3.2) {
                // The bevel faces the light on the upper and left sides.
                const double lx = (x + 0.5 - left) / width;
                const double ly = (y + 0.5 - top) / height;
                // lx + ly < 1 is the half above the diagonal from bottom left to top right.
                // Pressing swaps the two halves, which makes the same bevel look sunken.
                const bool lit = (lx + ly < 1.0) != pressed;
                c = Palette::uiWood[lit ? 4 : 1];
            } else {
                // The face darkens downwards: a normal button runs from about 0.6 at the top to
                // 0.35 at the bottom, a hovered one lies 0.25 higher and a pressed one 0.25 lower.
                const double t = 0.6 + lift - 0.25 * ((y + 0.5 - top) / height);
                c = Palette::uiWood.at(pressed ? t - 0.25 : t);
            }
            image.setPixel(ox + x, oy + y, c);
        }
    }
}

// The number is the button's index in buttonSheet, so the cases must keep that order. Hovering
// swaps the metal tones for gold.
void icon(sf::Image& image, int ox, int oy, int which, bool hovered) {
    const sf::IntRect clip(ox, oy, 32, 32);
    const sf::Color light = hovered ? Palette::gold[4] : Palette::metal[3];
    const sf::Color mid = hovered ? Palette::gold[3] : Palette::metal[2];
    const sf::Color dark = Palette::outline;
    switch (which) {
    case 0: { // axe: chop trees
        paintAxe(image, clip, ox + 4, oy + 3, 0.8, hovered ? Palette::gold : Palette::metal);
        outlineShapes(image, {ox + 4, oy + 2, 25, 27});
        break;
    }
    case 1: { // paving stones: road mode
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                // The second row shifts by 3 pixels so that the joints are staggered like laid
                // paving.
                const int x0 = ox + 9 + i * 7 + (j ? 3 : 0);
                const int y0 = oy + 10 + j * 7;
                // Each smaller rectangle leaves part of the one beneath showing: a dark edge stays
                // on the right and bottom of the stone, and a light one lies along its top.
                fillRect(image, {x0, y0, 6, 6}, dark);
                fillRect(image, {x0, y0, 5, 5}, mid);
                fillRect(image, {x0, y0, 4, 1}, light);
            }
        }
        break;
    }
    case 2: { // speech bubble: chat
        fillEllipse(image, clip, ox + 16, oy + 14, 8, 6, dark);
        fillEllipse(image, clip, ox + 16, oy + 13.5, 7, 5, mid);
        fillEllipse(image, clip, ox + 14, oy + 12, 4, 2, light);
        putPixel(image, clip, ox + 12, oy + 20, dark);
        putPixel(image, clip, ox + 11, oy + 21, dark);
        putPixel(image, clip, ox + 13, oy + 19, mid);
        break;
    }
    default: { // small arrows up (3) and down (4)
        const bool up = which == 3;
        for (int k = 0; k < 5; ++k) {
            // Row k is 2k pixels wide, so k = 0 draws nothing and the tip is the two pixels of k =
            // 1. Both arrows fill rows 14 to 17 of the frame, the down arrow being the up arrow
            // mirrored.
            const int y = up ? oy + 13 + k : oy + 18 - k;
            for (int x = ox + 16 - k; x <= ox + 15 + k; ++x) {
                putPixel(image, clip, x, y, k == 4 ? dark : (x < ox + 16 ? light : mid));
            }
        }
        break;
    }
    }
}

Picture buttonSheet() {
    Picture picture = makePicture(AssetFiles::hudButtons, 16 * 32, 32, 16, 1);
    for (int button = 0; button < 5; ++button) {
        const bool small = button >= 3;
        // Both sizes stay centred on 16, as 2 + 28 / 2 and 7 + 18 / 2 show, so the icons need no
        // offset of their own.
        const double left = small ? 7 : 2;
        const double top = small ? 9 : 2;
        const double size = small ? 18 : 28;
        const double height = small ? 14 : 28;
        for (int look = 0; look < 3; ++look) {
            // Frame order per button: pressed, hovered, normal.
            const int ox = (button * 3 + look) * 32;
            buttonFace(picture.image, ox, 0, left, top, size, height, look == 1 ? 0.25 : 0.0, look == 0);
            // A pressed icon drops one pixel along with the sunken face.
            icon(picture.image, ox, look == 0 ? 1 : 0, button, look == 1);
        }
    }
    // The slot: a recessed well, shadowed on the upper left edge.
    const int ox = 15 * 32;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double d = roundedBox(x + 0.5, y + 0.5, 1, 1, 30, 30, 4);
            if (d > 0) {
                continue;
            }
            sf::Color c = Palette::uiWood[0];
            if (d > -1.2) {
                c = Palette::uiWood[4];
            } else if (d > -3.0) {
                // Dark at the upper left and lighter at the lower right, the reverse of a raised
                // button's bevel, so the slot reads as a hollow.
                c = (x + y < 31) ? Palette::outline : Palette::uiWood[2];
            } else {
                c = mix(Palette::uiWood[0], Palette::outline, 0.3 + 0.1 * hashUnit(x, y, 9));
            }
            picture.image.setPixel(ox + x, y, c);
        }
    }
    return picture;
}

Picture toolbarFrame() {
    Picture picture = makePicture(AssetFiles::hudFrame, 600, 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 600; ++x) {
            const double d = roundedBox(x + 0.5, y + 0.5, 0, 0, 600, 48, 10);
            if (d > 0) {
                continue;
            }
            sf::Color c;
            if (d > -1.5) {
                c = Palette::outline;
            } else if (d > -4.5) {
                // Brass rim, lit along the top.
                c = Palette::gold.at(y < 24 ? 0.75 - (d + 4.5) * 0.05 : 0.4);
            } else if (d > -5.5) {
                c = Palette::uiWood[0];
            } else {
                // Planks with grain running along the bar.
                const int plank = y / 12;
                const double grain =
                    std::sin(x * 0.045 + plank * 2.1 + std::sin(x * 0.011 + plank) * 2.5 + y * 0.4);
                // Dividing x by 6 holds the noise for six pixels, which gives short streaks along
                // the bar instead of specks.
                double t = 0.5 + 0.12 * grain + 0.05 * (hashUnit(x / 6, y, 13 + plank) - 0.5);
                // A dark row followed by a bright one marks each joint, replacing the grain there;
                // the pair at the very top is hidden by the rim.
                if (y % 12 == 0) {
                    t = 0.05;
                } else if (y % 12 == 1) {
                    t = 0.75;
                }
                c = Palette::uiWood.at(t);
            }
            picture.image.setPixel(x, y, c);
        }
    }
    // A carved divider between the buttons and the slots.
    for (int y = 6; y < 42; ++y) {
        // Rows 6 to 41 keep the groove clear of the rim above and below.
        picture.image.setPixel(145, y, Palette::outline);
        picture.image.setPixel(146, y, Palette::uiWood[4]);
    }
    for (int cx : {9, 590}) {
        const sf::IntRect clip(0, 0, 600, 48);
        fillEllipse(picture.image, clip, cx, 24, 3, 3, Palette::outline);
        fillEllipse(picture.image, clip, cx - 0.5, 23.5, 2, 2, Palette::gold[3]);
    }
    return picture;
}

Picture mask() {
    Picture picture = makePicture(AssetFiles::minimapMask, 175, 175);
    constexpr double c = 87.5;
    for (int y = 0; y < 175; ++y) {
        for (int x = 0; x < 175; ++x) {
            // Four samples per pixel give the disc a clean edge.
            int inside = 0;
            for (int s = 0; s < 4; ++s) {
                const double px = x + 0.25 + 0.5 * (s % 2);
                const double py = y + 0.25 + 0.5 * (s / 2);
                inside += std::hypot(px - c, py - c) <= c - 0.5;
            }
            // One to four samples inside give 63, 127, 191 and 255. Colour falls together with
            // alpha, so edge pixels fade in both.
            const auto a = static_cast<sf::Uint8>(inside * 255 / 4);
            picture.image.setPixel(x, y, inside == 0 ? sf::Color::Transparent : sf::Color{a, a, a, a});
        }
    }
    return picture;
}

Picture overlay() {
    Picture picture = makePicture(AssetFiles::minimapOverlay, 177, 177);
    constexpr double c = 88.5;
    for (int y = 0; y < 177; ++y) {
        for (int x = 0; x < 177; ++x) {
            const double dx = x + 0.5 - c;
            const double dy = y + 0.5 - c;
            const double r = std::hypot(dx, dy);
            // The ring is 6 pixels wide, and skipping everything nearer the centre also keeps r
            // well above zero for the division below.
            if (r < 82.5 || r > 88.5) {
                continue;
            }
            sf::Color col;
            if (r < 83.5 || r > 87.5) {
                col = Palette::outline;
            } else {
                // Light from the top left brightens that side of the ring.
                const double light = 0.55 - 0.4 * (dx + dy) / (r * 1.41);
                // The light runs from about 0.95 at the top left to 0.15 at the bottom right, and
                // the inner part of the band is raised by a further 0.15.
                col = Palette::metal.at(light + (r < 85 ? 0.15 : 0.0));
            }
            picture.image.setPixel(x, y, col);
        }
    }
    const sf::IntRect clip(0, 0, 177, 177);
    // Each stud sits 3.5 pixels from an edge, but its dark disc has radius 4.5, so it relies on
    // the clip to cut it off at the border.
    const double studs[4][2] = {{c, 3.5}, {173.5, c}, {c, 173.5}, {3.5, c}};
    for (const auto& s : studs) {
        fillEllipse(picture.image, clip, s[0], s[1], 4.5, 4.5, Palette::outline);
        fillEllipse(picture.image, clip, s[0], s[1], 3.5, 3.5, Palette::gold[2]);
        fillEllipse(picture.image, clip, s[0] - 1, s[1] - 1, 1.5, 1.5, Palette::gold[4]);
    }
    return picture;
}

Picture arrow() {
    Picture picture = makePicture(AssetFiles::minimapArrow, 48, 48);
    // Arrow shape pointing to +x: a shaft and a head, lit from the top left.
    auto inside = [](double x, double y) {
        const double cy = 24;
        if (x >= 6 && x <= 28 && std::abs(y - cy) <= 5) {
            return true;
        }
        // The head narrows from 16 pixels either side of the axis at x = 24 to a point at x = 44.
        // It overlaps the shaft up to x = 28, so no gap can open between them.
        if (x >= 24 && x <= 44) {
            return std::abs(y - cy) <= (44 - x) * 0.8;
        }
        return false;
    };
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            if (!inside(x + 0.5, y + 0.5)) {
                continue;
            }
            const bool upper = y < 24;
            double t = upper ? 0.85 : 0.45;
            // The two rows beside the axis take a middle tone, a ridge between the lit upper half
            // and the shaded lower one.
            if (y == 24 || y == 23) {
                t = 0.65;
            }
            picture.image.setPixel(x, y, Palette::metal.at(t - (x < 10 ? 0.1 : 0)));
        }
    }
    // Outlining comes last because it needs the finished silhouette, which stops short of the
    // picture's edges to leave room for the line.
    outlineShapes(picture.image, {0, 0, 48, 48});
    return picture;
}

} // namespace

// Each painter passes its own file name to makePicture, so a new picture needs only its painter
// and a line here.
std::vector<Picture> paint() {
    std::vector<Picture> pictures;
    pictures.push_back(buttonSheet());
    pictures.push_back(toolbarFrame());
    pictures.push_back(mask());
    pictures.push_back(overlay());
    pictures.push_back(arrow());
    return pictures;
}

} // namespace LUM::AssetGen::Hud
