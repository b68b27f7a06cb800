/*
 * Turns a name into textured triangles around its half-size point and draws them either straight
 * from the font's glyph texture or, through the label page, as a single quad. Changing the text
 * only marks the layout as stale; the work is done by prepare at the next draw. Two results are
 * cached: the triangles, tied to a font and its texture size, and the painted rectangle, tied to a
 * generation of the label page. A new layout drops the painted one too, because it was made from
 * the old triangles.
 */
#include "actors/NameLabel.hpp"

#include "actors/LabelPage.hpp"
#include "engine/FontFinder.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace LUM {

namespace {

// The outline is the glyphs' own, stroked this thick by the font: one copy under the name instead of
// four offset ones.
constexpr float outlineThickness = 2.0f;

// One glyph: where it goes in the text's own coordinates, and which pixels of the glyph texture
// fill it.
struct Quad {
    sf::FloatRect place;
    sf::FloatRect texture;
};

// The point (x, y) is the pen position on the baseline. Both rectangles grow by the same padding,
// so the glyph keeps its scale: one of 10 by 20 pixels at (5, 5) in the texture becomes 12 by 22
// from (4, 4).
Quad quadOf(const sf::Glyph& glyph, float x, float y) {
    // A pixel of padding round each glyph, as the window library's text draws it.
    constexpr float padding = 1.0f;
    const sf::FloatRect& b = glyph.bounds;
    const sf::IntRect& t = glyph.textureRect;
    return {sf::FloatRect(x + b.left - padding, y + b.top - padding, b.width + 2 * padding,
                          b.height + 2 * padding),
            sf::FloatRect(static_cast<float>(t.left) - padding, static_cast<float>(t.top) - padding,
                          static_cast<float>(t.width) + 2 * padding,
                          static_cast<float>(t.height) + 2 * padding)};
}

} // namespace

// Setting the same text again costs only the comparison and keeps both caches. Otherwise the null
// font matches no real one, which makes prepare lay the name out anew.
void NameLabel::setText(const sf::String& newText) {
    if (newText != text) {
        text = newText;
        laidOutWith = nullptr;
        paintedIn = 0;
    }
}

// The window library's own single-line layout (kerning, whitespace advances, a pixel of padding round
// each glyph), so that the name looks as a text object would draw it.
void NameLabel::layOut(const sf::Font& font) {
    vertices.clear();
    laidOutWith = &font;
    paintedIn = 0;
    // Recorded before the early return, so that an empty name also counts as laid out and is not
    // done again at every draw.
    pageSize = font.getTexture(characterSize).getSize();
    if (text.isEmpty()) {
        return;
    }
    const auto size = static_cast<float>(characterSize);
    const float whitespace = font.getGlyph(U' ', characterSize, false).advance;
    const float lineSpacing = font.getLineSpacing(characterSize);
    // Kept apart so that all outlines can go into the array before all fills; otherwise the
    // outline of one letter could cover the white of its neighbour.
    std::vector<Quad> outline, fill;
    float x = 0, y = size;
    float minX = size, minY = size, maxX = 0, maxY = 0;
    sf::Uint32 previous = 0;
    for (const sf::Uint32 c : text) {
        if (c == U'\r') {
            continue;
        }
        x += font.getKerning(previous, c, characterSize);
        previous = c;
        if (c == U' ' || c == U'\t' || c == U'\n') {
            // Whitespace has no quad but still widens the bounds, before and after its advance, so
            // a trailing space shifts the centre of the name.
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            if (c == U'\n') {
                y += lineSpacing;
                x = 0;
            } else {
                x += c == U'\t' ? whitespace * 4 : whitespace;
            }
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
            continue;
        }
        outline.push_back(quadOf(font.getGlyph(c, characterSize, false, outlineThickness), x, y));
        const sf::Glyph& glyph = font.getGlyph(c, characterSize, false);
        fill.push_back(quadOf(glyph, x, y));
        // Measured on the plain glyph, so the outline does not count towards the size the name is
        // centred by.
        const sf::FloatRect& b = glyph.bounds;
        minX = std::min(minX, x + b.left);
        maxX = std::max(maxX, x + b.left + b.width);
        minY = std::min(minY, y + b.top);
        maxY = std::max(maxY, y + b.top + b.height);
        x += glyph.advance;
    }
    // Centred on half the text's size, as the text origin was set.
    const sf::Vector2f origin((maxX - minX) / 2, (maxY - minY) / 2);
    for (const auto& [quads, colour] :
         {std::pair(&outline, sf::Color::Black), std::pair(&fill, sf::Color::White)}) {
        for (const Quad& q : *quads) {
            const float left = q.place.left - origin.x, top = q.place.top - origin.y;
            const float right = left + q.place.width, bottom = top + q.place.height;
            const float u1 = q.texture.left, v1 = q.texture.top;
            const float u2 = u1 + q.texture.width, v2 = v1 + q.texture.height;
            vertices.append(sf::Vertex({left, top}, colour, {u1, v1}));
            vertices.append(sf::Vertex({right, top}, colour, {u2, v1}));
            vertices.append(sf::Vertex({left, bottom}, colour, {u1, v2}));
            vertices.append(sf::Vertex({left, bottom}, colour, {u1, v2}));
            vertices.append(sf::Vertex({right, top}, colour, {u2, v1}));
            vertices.append(sf::Vertex({right, bottom}, colour, {u2, v2}));
        }
    }
    // Looking up new glyphs may have grown the page.
    pageSize = font.getTexture(characterSize).getSize();
}

void NameLabel::prepare() {
    const sf::Font& font = Vesk::FontFinder::getDefaultFont();
    const sf::Texture& page = font.getTexture(characterSize);
    // A grown page keeps its glyphs where they were, but a new font, or a page made anew, is laid out again.
    if (laidOutWith != &font || page.getSize() != pageSize) {
        layOut(font);
    }
}

void NameLabel::draw(sf::RenderTarget& target, sf::Vector2f place) {
    // Has to come before the count is tested, because after setText the array still holds the
    // previous name.
    prepare();
    if (vertices.getVertexCount() == 0) {
        return;
    }
    sf::RenderStates states(&Vesk::FontFinder::getDefaultFont().getTexture(characterSize));
    states.transform.translate(place);
    target.draw(vertices, states);
}

void NameLabel::appendTo(sf::VertexArray& batch, sf::Vector2f place) {
    prepare();
    if (vertices.getVertexCount() == 0) {
        return;
    }
    LabelPage& page = LabelPage::get();
    // A zero width means that nothing has been painted yet or that the last try gave nothing, so
    // painting is tried again at each call.
    if (paintedIn != page.getGeneration() || painted.width == 0) {
        const sf::FloatRect bounds = vertices.getBounds();
        painted = page.paint(vertices, Vesk::FontFinder::getDefaultFont().getTexture(characterSize), bounds);
        // Read after painting, since paint may itself start the page anew; a number taken before
        // would make the fresh rectangle look stale.
        paintedIn = page.getGeneration();
        // Rounded down to whole pixels: bounds starting at -48.5 give -49.
        paintedFrom = sf::Vector2f(std::floor(bounds.left), std::floor(bounds.top));
    }
    if (painted.width == 0) {
        return;
    }
    const sf::Vector2f topLeft = place + paintedFrom;
    const auto w = static_cast<float>(painted.width);
    const auto h = static_cast<float>(painted.height);
    const auto u = static_cast<float>(painted.left);
    const auto v = static_cast<float>(painted.top);
    // The colours are already in the painted pixels, and white leaves them unchanged. The quad is
    // as large as its part of the page, so the name is drawn at its own scale.
    const sf::Vertex corners[4] = {{topLeft, sf::Color::White, {u, v}},
                                   {topLeft + sf::Vector2f(w, 0), sf::Color::White, {u + w, v}},
                                   {topLeft + sf::Vector2f(w, h), sf::Color::White, {u + w, v + h}},
                                   {topLeft + sf::Vector2f(0, h), sf::Color::White, {u, v + h}}};
    // Two triangles that share the edge between corners 1 and 3.
    for (const int corner : {0, 1, 3, 3, 1, 2}) {
        batch.append(corners[corner]);
    }
}

} // namespace LUM
