/*
 * Writes text straight into an image from a built-in table of glyph bits. For each character, draw
 * looks up the glyph with find and paints every set bit as a square of scale by scale pixels, then
 * moves on by a fixed step. The width function uses the same step, so a caller can reserve room
 * before the image exists. Nothing is stored between calls.
 */
#include "assetgen/PixelFont.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace LUM::AssetGen::PixelFont {

namespace {

// Each glyph is seven rows of five bits, the leftmost column in the high bit.
using Glyph = std::array<unsigned char, 7>;

// Keys must be capitals, digits or signs, because find raises the character first and a lower-case
// key would never match. Only the low five bits of a row are read.
const std::pair<char, Glyph> glyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},      {',', {0, 0, 0, 0, 12, 4, 8}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'_', {0, 0, 0, 0, 0, 0, 31}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},        {'/', {1, 1, 2, 4, 8, 16, 16}},
    {'+', {0, 4, 4, 31, 4, 4, 0}},       {'"', {10, 10, 0, 0, 0, 0, 0}},
    {'=', {0, 0, 31, 0, 31, 0, 0}},
};

// Returns a pointer into the static table, valid for the whole run, or null for a character
// without a glyph.
const Glyph* find(char c) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, which a plain char may hold.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [name, glyph] : glyphs) {
        if (name == upper) {
            return &glyph;
        }
    }
    return nullptr;
}

} // namespace

void draw(sf::Image& image, int x, int y, const std::string& text, sf::Color color, int scale) {
    const auto size = image.getSize();
    for (char c : text) {
        if (const Glyph* glyph = find(c)) {
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 5; ++column) {
                    // Column 0 tests bit 4 and column 4 tests bit 0, so the glyph is not mirrored.
                    if (((*glyph)[row] >> (4 - column)) & 1) {
                        for (int j = 0; j < scale; ++j) {
                            for (int i = 0; i < scale; ++i) {
                                const int px = x + column * scale + i;
                                const int py = y + row * scale + j;
                                // Clipping is done per pixel because setPixel does not check its
                                // bounds; text may hang over any edge.
                                if (px >= 0 && py >= 0 && px < static_cast<int>(size.x) &&
                                    py < static_cast<int>(size.y)) {
                                    image.setPixel(px, py, color);
                                }
                            }
                        }
                    }
                }
            }
        }
        // Five columns and one blank, stepped even when no glyph was found, so a space needs no
        // table entry.
        x += 6 * scale;
    }
}

// Counts the blank after the last character too: two characters at scale 2 give 24. It counts
// bytes, as draw does.
int width(const std::string& text, int scale) {
    return static_cast<int>(text.size()) * 6 * scale;
}

} // namespace LUM::AssetGen::PixelFont
