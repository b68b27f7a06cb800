#pragma once
// Small raster helpers shared by the painters: blending a pixel, filling
// shapes and the selective outline that gives every sprite its dark rim.

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <cstdint>

namespace LUM::AssetGen {

// Alpha-over of c onto (x, y); pixels outside the image are ignored.
void blendPixel(sf::Image& image, int x, int y, sf::Color c);
// Writes c at (x, y) when it lies inside `clip`.
void putPixel(sf::Image& image, const sf::IntRect& clip, int x, int y, sf::Color c);
void fillEllipse(sf::Image& image, const sf::IntRect& clip, double cx, double cy, double rx, double ry,
                 sf::Color c);
void fillRect(sf::Image& image, const sf::IntRect& area, sf::Color c);
// Turns the rim of every opaque shape inside `area` into a darker version of
// its own colour (the outline of pixel art, kept inside the shape so that
// frames never bleed into their neighbours). An open top or bottom edge
// leaves shapes unoutlined there, for pieces that continue in another piece.
void outlineShapes(sf::Image& image, const sf::IntRect& area, bool openTop = false, bool openBottom = false);
// Copies `from` of src to (x, y) of dst, mirrored left to right when asked.
void copyRect(const sf::Image& src, const sf::IntRect& from, sf::Image& dst, int x, int y, bool mirror);
// Soft ellipse of alpha for shadow pictures: white, alpha falling off to the rim.
void softEllipse(sf::Image& image, double cx, double cy, double rx, double ry, sf::Uint8 alpha);

} // namespace LUM::AssetGen

namespace LUM::AssetGen {

class Ramp;

// A ball lit from the top left, shaded through the ramp: the building block of
// leaves, stones and limbs. `bias` brightens (+) or darkens (-) the whole ball;
// `rough` frays its rim with noise so clusters do not read as circles.
void litBall(sf::Image& image, const sf::IntRect& clip, double cx, double cy, double rx, double ry,
             const Ramp& ramp, double bias, double rough, std::uint32_t seed);
// A limb from (x0, y0) to (x1, y1) with radii r0 and r1, shaded as a lit cylinder.
void litLimb(sf::Image& image, const sf::IntRect& clip, double x0, double y0, double x1, double y1, double r0,
             double r1, const Ramp& ramp, double bias);

} // namespace LUM::AssetGen

namespace LUM::AssetGen {

// The axe, as the chopping icon over a tree and on the toolbar: a wooden
// haft and a steel head, in a box of 32 x 32 units scaled by `scale` with its
// top-left corner at (x, y). Outline it afterwards.
void paintAxe(sf::Image& image, const sf::IntRect& clip, double x, double y, double scale, const Ramp& head);

} // namespace LUM::AssetGen
