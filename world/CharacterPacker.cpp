#include "world/CharacterPacker.hpp"

#include "engine/Spritesheet.hpp"

#include <algorithm>
#include <cstdio>

namespace LUM {

namespace {

using Layer = CharacterLayer;

// A frame to cut: its rectangle in its picture, and the picture.
struct Cut {
    Layer layer;
    sf::IntRect frame;  // the name it is found by
    sf::IntRect source; // where it lies in `image`
    const sf::Image* image;
    sf::IntRect painted; // inside `source`, in its own coordinates
};

// The smallest rectangle of `rect` (clipped to the picture) that holds every pixel that is not wholly
// clear, in the rectangle's own coordinates; empty when there is none. The rows are found from either
// end, and each row in between is looked at only outside the columns already known to be painted: most
// of a frame is clear and is read once at most.
sf::IntRect paintedPart(const sf::Image& image, const sf::IntRect& rect) {
    const auto width = static_cast<int>(image.getSize().x);
    const int x0 = std::max(0, rect.left);
    const int y0 = std::max(0, rect.top);
    const int x1 = std::min(rect.left + rect.width, width);
    const int y1 = std::min(rect.top + rect.height, static_cast<int>(image.getSize().y));
    const sf::Uint8* pixels = image.getPixelsPtr();
    const auto alpha = [&](int x, int y) {
        return pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)) *
                          4 +
                      3];
    };
    const auto rowPainted = [&](int y) {
        for (int x = x0; x < x1; ++x) {
            if (alpha(x, y) != 0) {
                return true;
            }
        }
        return false;
    };
    int top = y0;
    while (top < y1 && !rowPainted(top)) {
        ++top;
    }
    if (top >= y1) {
        return {};
    }
    int bottom = y1 - 1;
    while (bottom > top && !rowPainted(bottom)) {
        --bottom;
    }
    int left = x1, right = x0 - 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = x0; x < left; ++x) {
            if (alpha(x, y) != 0) {
                left = x;
                break;
            }
        }
        for (int x = x1 - 1; x > right; --x) {
            if (alpha(x, y) != 0) {
                right = x;
                break;
            }
        }
    }
    return {left - rect.left, top - rect.top, right - left + 1, bottom - top + 1};
}

// Rows of pieces, tallest first, each row as wide as the atlas allows: returns the height used, or a
// negative one when a piece is wider than the atlas.
int packRows(std::vector<Cut*>& cuts, int width, std::vector<sf::Vector2i>& places) {
    // A clear pixel between pieces, so that a smoothed draw never reads its neighbour.
    constexpr int gap = 1;
    places.assign(cuts.size(), {});
    int x = 0, y = 0, rowHeight = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const sf::IntRect& p = cuts[i]->painted;
        if (p.width > width) {
            return -1;
        }
        if (x + p.width > width) {
            y += rowHeight + gap;
            x = 0;
            rowHeight = 0;
        }
        places[i] = {x, y};
        x += p.width + gap;
        rowHeight = std::max(rowHeight, p.height);
    }
    return y + rowHeight;
}

// Every frame to cut, in the order the pieces are laid out.
std::vector<Cut> cutAll(const CharacterPacker::Pictures& pictures, CharacterIndex& index) {
    std::vector<Cut> cuts;
    const auto add = [&cuts](Layer layer, const sf::IntRect& frame, const sf::IntRect& source,
                             const sf::Image& image) {
        cuts.push_back({layer, frame, source, &image, paintedPart(image, source)});
    };
    index.bodyFrames = CharacterIndex::normalFrames(pictures.bodyFrames);
    index.hairColumns = pictures.hairColumns;
    index.hairRows = pictures.hairRows;
    if (const sf::Image* body = pictures.body) {
        for (const sf::IntRect& frame : index.bodyFrames) {
            add(Layer::Body, frame, frame, *body);
        }
        // The clothes are dyed by the vertex colour, so they only fit over the body they were cut for.
        const sf::Image* clothes = pictures.clothes;
        if (clothes && clothes->getSize().x == 2 * body->getSize().x) {
            const int half = static_cast<int>(body->getSize().x);
            for (const sf::IntRect& frame : index.bodyFrames) {
                add(Layer::Shirt, frame, frame, *clothes);
                add(Layer::Trousers, frame, {frame.left + half, frame.top, frame.width, frame.height},
                    *clothes);
            }
        }
    }
    sf::Vector2u hairFrame;
    if (pictures.hair && Vesk::Spritesheet::computeFrameSize(pictures.hair->getSize(), pictures.hairColumns,
                                                             pictures.hairRows, hairFrame)) {
        index.hairFrameSize = hairFrame;
        const auto w = static_cast<int>(hairFrame.x);
        const auto h = static_cast<int>(hairFrame.y);
        for (unsigned row = 0; row < pictures.hairRows; ++row) {
            for (unsigned column = 0; column < pictures.hairColumns; ++column) {
                const sf::IntRect rect(static_cast<int>(column) * w, static_cast<int>(row) * h, w, h);
                add(Layer::Hair, rect, rect, *pictures.hair);
            }
        }
    }
    if (const sf::Image* shadow = pictures.shadow) {
        index.shadowFrame =
            sf::IntRect(0, 0, static_cast<int>(shadow->getSize().x), static_cast<int>(shadow->getSize().y));
        add(Layer::Shadow, index.shadowFrame, index.shadowFrame, *shadow);
    }
    return cuts;
}

} // namespace

CharacterIndex CharacterPacker::pack(const Pictures& pictures, unsigned maximumSize, sf::Image& atlas) {
    atlas = sf::Image();
    CharacterIndex index;
    std::vector<Cut> cuts = cutAll(pictures, index);
    std::vector<Cut*> painted;
    for (Cut& cut : cuts) {
        if (cut.painted.width > 0) {
            painted.push_back(&cut);
        }
    }
    std::stable_sort(painted.begin(), painted.end(),
                     [](const Cut* a, const Cut* b) { return a->painted.height > b->painted.height; });
    const auto maximum = static_cast<int>(maximumSize);
    std::vector<sf::Vector2i> places;
    int width = std::min(2048, maximum);
    int height = packRows(painted, width, places);
    while ((height < 0 || height > maximum) && width < maximum) {
        width = std::min(width * 2, maximum);
        height = packRows(painted, width, places);
    }
    if (painted.empty() || height <= 0 || height > maximum) {
        if (!painted.empty()) {
            std::fprintf(stderr, "The character pictures do not fit in one %dx%d texture\n", maximum,
                         maximum);
        }
        return index;
    }

    atlas.create(static_cast<unsigned>(width), static_cast<unsigned>(height), sf::Color::Transparent);
    index.atlasSize = atlas.getSize();
    for (std::size_t i = 0; i < painted.size(); ++i) {
        const Cut& cut = *painted[i];
        const sf::IntRect from(cut.source.left + cut.painted.left, cut.source.top + cut.painted.top,
                               cut.painted.width, cut.painted.height);
        atlas.copy(*cut.image, static_cast<unsigned>(places[i].x), static_cast<unsigned>(places[i].y), from);
        index.entries.push_back({cut.layer,
                                 cut.frame,
                                 {{places[i].x, places[i].y, cut.painted.width, cut.painted.height},
                                  {cut.painted.left, cut.painted.top}}});
    }
    index.sortEntries();
    return index;
}

} // namespace LUM
