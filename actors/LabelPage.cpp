/*
 * Packs painted labels into one render texture in rows, left to right and top to bottom. paint()
 * keeps a cursor (x, y, rowHeight) for the next free place, and when a label does not fit,
 * makePage() swaps in a clear page, resets the cursor and raises the generation. Callers must
 * therefore compare the generation before they reuse an old place.
 */
#include "actors/LabelPage.hpp"

#include <SFML/Graphics/VertexArray.hpp>
#include <algorithm>
#include <cmath>

namespace LUM {

namespace {

// Room for a few hundred names before the page first grows, and a limit it never passes.
const sf::Vector2u firstSize(1024, 512);
constexpr unsigned largestSide = 2048;
// A clear pixel between labels, so that a smoothed draw never reads its neighbour.
constexpr int gap = 1;

} // namespace

LabelPage& LabelPage::get() {
    static LabelPage page;
    return page;
}

bool LabelPage::makePage(sf::Vector2u size) {
    auto made = std::make_unique<sf::RenderTexture>();
    if (!made->create(size.x, size.y)) {
        return false;
    }
    made->setSmooth(true);
    made->clear(sf::Color::Transparent);
    made->display();
    page = std::move(made);
    ++generation;
    x = y = rowHeight = 0;
    return true;
}

sf::IntRect LabelPage::paint(const sf::VertexArray& shape, const sf::Texture& glyphs,
                             const sf::FloatRect& bounds) {
    // The extra pixel covers the fraction left by rounding the corner down: left 2.9 and width
    // 10.2 are painted from 0.9 to 11.1, which needs 12 pixels.
    const int width = static_cast<int>(std::ceil(bounds.width)) + 1;
    const int height = static_cast<int>(std::ceil(bounds.height)) + 1;
    if (!page && !makePage(firstSize)) {
        return {};
    }
    const auto fits = [&] {
        const sf::Vector2u size = page->getSize();
        if (x + width > static_cast<int>(size.x)) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        return x + width <= static_cast<int>(size.x) && y + height <= static_cast<int>(size.y);
    };
    if (!fits()) {
        const sf::Vector2u size = page->getSize();
        // Only the height grows, 512 to 1024 to 2048; after that a clear page of the same size
        // takes over.
        const sf::Vector2u bigger(std::min(largestSide, size.x), std::min(largestSide, size.y * 2));
        if (!makePage(bigger == size ? size : bigger) || !fits()) {
            return {};
        }
    }
    const sf::IntRect place(x, y, width, height);
    x += width + gap;
    rowHeight = std::max(rowHeight, height);
    sf::RenderStates states(&glyphs);
    states.transform.translate(static_cast<float>(place.left) - std::floor(bounds.left),
                               static_cast<float>(place.top) - std::floor(bounds.top));
    page->draw(shape, states);
    page->display();
    return place;
}

} // namespace LUM
