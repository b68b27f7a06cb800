#include "actors/CharacterAtlas.hpp"

#include "engine/PictureCache.hpp"
#include "engine/Profiling.hpp"
#include "engine/Spritesheet.hpp"

#include <SFML/Graphics/Image.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace LUM {

namespace {

using Layer = CharacterAtlas::Layer;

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

// The picture in `path`, decoded ahead if start-up asked for it; null when there is none.
std::unique_ptr<sf::Image> readPicture(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    if (auto decoded = Vesk::PictureCache::take(path)) {
        return decoded;
    }
    std::error_code error;
    auto image = std::make_unique<sf::Image>();
    if (!std::filesystem::is_regular_file(path, error) || !image->loadFromFile(path)) {
        return nullptr;
    }
    return image;
}

} // namespace

bool CharacterAtlas::Sources::operator==(const Sources& other) const {
    return bodyPicture == other.bodyPicture && bodyFrames == other.bodyFrames &&
           clothesPicture == other.clothesPicture && hairPicture == other.hairPicture &&
           hairColumns == other.hairColumns && hairRows == other.hairRows &&
           shadowPicture == other.shadowPicture;
}

std::shared_ptr<const CharacterAtlas> CharacterAtlas::forSources(const Sources& sources) {
    static Sources madeFrom;
    static std::weak_ptr<const CharacterAtlas> made;
    if (auto existing = made.lock(); existing && madeFrom == sources) {
        return existing;
    }
    auto atlas = std::make_shared<const CharacterAtlas>(sources);
    madeFrom = sources;
    made = atlas;
    return atlas;
}

CharacterAtlas::CharacterAtlas(const Sources& sources) {
    Vesk::Profiling::Block block("Character atlas");
    std::vector<Cut> cuts;
    const auto add = [&cuts](Layer layer, const sf::IntRect& frame, const sf::IntRect& source,
                             const sf::Image& image) {
        cuts.push_back({layer, frame, source, &image, paintedPart(image, source)});
    };
    std::vector<sf::IntRect> frames = sources.bodyFrames;
    std::sort(frames.begin(), frames.end(), [](const sf::IntRect& a, const sf::IntRect& b) {
        return std::tie(a.left, a.top, a.width, a.height) < std::tie(b.left, b.top, b.width, b.height);
    });
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    const std::unique_ptr<sf::Image> body = readPicture(sources.bodyPicture);
    const std::unique_ptr<sf::Image> clothes = body ? readPicture(sources.clothesPicture) : nullptr;
    if (body) {
        for (const sf::IntRect& frame : frames) {
            add(Layer::Body, frame, frame, *body);
        }
        // The clothes are dyed by the vertex colour, so they only fit over the body they were cut for.
        if (clothes && clothes->getSize().x == 2 * body->getSize().x) {
            const int half = static_cast<int>(body->getSize().x);
            for (const sf::IntRect& frame : frames) {
                add(Layer::Shirt, frame, frame, *clothes);
                add(Layer::Trousers, frame, {frame.left + half, frame.top, frame.width, frame.height},
                    *clothes);
            }
        }
    }
    const std::unique_ptr<sf::Image> hair = readPicture(sources.hairPicture);
    sf::Vector2u frame;
    if (hair &&
        Vesk::Spritesheet::computeFrameSize(hair->getSize(), sources.hairColumns, sources.hairRows, frame)) {
        hairFrameSize = frame;
        hairRows = sources.hairRows;
        for (unsigned row = 0; row < sources.hairRows; ++row) {
            for (unsigned column = 0; column < sources.hairColumns; ++column) {
                const sf::IntRect rect = getHairFrame(column, row);
                add(Layer::Hair, rect, rect, *hair);
            }
        }
    }
    const std::unique_ptr<sf::Image> shadow = readPicture(sources.shadowPicture);
    if (shadow) {
        shadowFrame =
            sf::IntRect(0, 0, static_cast<int>(shadow->getSize().x), static_cast<int>(shadow->getSize().y));
        add(Layer::Shadow, shadowFrame, shadowFrame, *shadow);
    }

    Vesk::Profiling::Block packing("Character atlas: packing");
    std::vector<Cut*> painted;
    for (Cut& cut : cuts) {
        if (cut.painted.width > 0) {
            painted.push_back(&cut);
        }
    }
    std::stable_sort(painted.begin(), painted.end(),
                     [](const Cut* a, const Cut* b) { return a->painted.height > b->painted.height; });
    const auto maximum = static_cast<int>(sf::Texture::getMaximumSize());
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
        return;
    }

    sf::Image atlas;
    atlas.create(static_cast<unsigned>(width), static_cast<unsigned>(height), sf::Color::Transparent);
    for (std::size_t i = 0; i < painted.size(); ++i) {
        const Cut& cut = *painted[i];
        const sf::IntRect from(cut.source.left + cut.painted.left, cut.source.top + cut.painted.top,
                               cut.painted.width, cut.painted.height);
        atlas.copy(*cut.image, static_cast<unsigned>(places[i].x), static_cast<unsigned>(places[i].y), from);
        entries.push_back({Key{static_cast<unsigned>(cut.layer), cut.frame.left, cut.frame.top,
                               cut.frame.width, cut.frame.height},
                           Piece{{places[i].x, places[i].y, cut.painted.width, cut.painted.height},
                                 {cut.painted.left, cut.painted.top}}});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (!texture.loadFromImage(atlas)) {
        entries.clear();
    }
}

sf::IntRect CharacterAtlas::getHairFrame(unsigned column, unsigned row) const {
    if (hairRows == 0) {
        return {};
    }
    const auto w = static_cast<int>(hairFrameSize.x);
    const auto h = static_cast<int>(hairFrameSize.y);
    return {static_cast<int>(column) * w, static_cast<int>(std::min(row, hairRows - 1)) * h, w, h};
}

const CharacterAtlas::Piece* CharacterAtlas::find(Layer layer, const sf::IntRect& frame) const {
    const Key key{static_cast<unsigned>(layer), frame.left, frame.top, frame.width, frame.height};
    const auto it =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const Entry& entry, const Key& wanted) { return entry.key < wanted; });
    return it != entries.end() && it->key == key ? &it->piece : nullptr;
}

} // namespace LUM
