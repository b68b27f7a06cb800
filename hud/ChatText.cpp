/*
 * Breaks a string into rows by adding up glyph advances, then cuts each row into runs of one font
 * and stores them as ready sf::Text objects. The constructor does all the measuring, and addRow
 * fills the runs, widths and row strings; drawing afterwards only applies the transform. The runs
 * point at the fonts FontFinder returned, so those fonts must outlive the layout.
 */
#include "hud/ChatText.hpp"

#include "engine/FontFinder.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <algorithm>

namespace LUM::Components {

namespace {

float advance(sf::Uint32 character, unsigned size) {
    return Vesk::FontFinder::getFontFor(character).getGlyph(character, size, false).advance;
}

// Scripts written without spaces (CJK and what follows it in Unicode) may break between any two
// characters; other text breaks after a space.
bool breaksAfter(sf::Uint32 character) {
    return character == ' ' || character >= 0x2E80;
}

} // namespace

ChatText::ChatText(const sf::String& line, unsigned characterSize, float width) : size(characterSize) {
    std::vector<sf::String> rows;
    sf::String row;
    float rowWidth = 0.0f;
    std::size_t lastBreak = 0; // characters of `row` up to and including the last break chance, 0 none
    for (std::size_t i = 0; i < line.getSize(); ++i) {
        const sf::Uint32 c = line[i];
        if (c == '\n') {
            rows.push_back(row);
            row.clear();
            rowWidth = 0.0f;
            lastBreak = 0;
            continue;
        }
        const float w = advance(c, size);
        // A space may overhang the row, so it stays at the end instead of causing a wrap. With
        // characters 10 wide and a width of 50, "abc defg" overflows at "e": lastBreak is 4, "abc
        // " becomes a row and "d" is carried over with a width of 10.
        if (width > 0.0f && rowWidth + w > width && !row.isEmpty() && c != ' ') {
            sf::String rest;
            // Without a break chance, a word wider than the row is cut where the row ends.
            if (lastBreak > 0 && lastBreak < row.getSize()) {
                rest = row.substring(lastBreak);
                row = row.substring(0, lastBreak);
            }
            rows.push_back(row);
            row = rest;
            rowWidth = measure(row, size);
            lastBreak = 0;
        }
        if (row.isEmpty() && c == ' ' && !rows.empty())
            continue; // a row never starts with the space it was broken at
        row += c;
        rowWidth += w;
        if (breaksAfter(c))
            lastBreak = row.getSize();
    }
    // An empty line still yields one row, while a newline at the very end adds none.
    if (!row.isEmpty() || rows.empty())
        rows.push_back(row);
    for (std::size_t r = 0; r < rows.size(); ++r)
        addRow(rows[r], static_cast<float>(r) * rowHeight(size));
}

// Walks back from the end: with characters 10 wide and a width of 35, the last three are kept.
ChatText ChatText::tail(const sf::String& line, unsigned characterSize, float width) {
    std::size_t start = line.getSize();
    float used = 0.0f;
    while (start > 0) {
        const float w = advance(line[start - 1], characterSize);
        if (width > 0.0f && used + w > width)
            break;
        used += w;
        --start;
    }
    return ChatText(line.substring(start), characterSize, 0.0f);
}

float ChatText::measure(const sf::String& text, unsigned characterSize) {
    float sum = 0.0f;
    for (const sf::Uint32 c : text)
        sum += advance(c, characterSize);
    return sum;
}

float ChatText::width() const {
    return rowWidths.empty() ? 0.0f : *std::max_element(rowWidths.begin(), rowWidths.end());
}

void ChatText::addRow(const sf::String& row, float y) {
    rowStrings.push_back(row);
    float x = 0.0f;
    std::size_t begin = 0;
    // Each run extends while the font's address stays the same, and x moves on by its measured
    // width, so the next run starts where this one ended.
    while (begin < row.getSize()) {
        const sf::Font* font = &Vesk::FontFinder::getFontFor(row[begin]);
        std::size_t end = begin + 1;
        while (end < row.getSize() && &Vesk::FontFinder::getFontFor(row[end]) == font)
            ++end;
        const sf::String piece = row.substring(begin, end - begin);
        sf::Text text(piece, *font, size);
        text.setPosition(x, y);
        runs.push_back(text);
        x += measure(piece, size);
        begin = end;
    }
    rowWidths.push_back(x);
}

void ChatText::setFillColor(sf::Color colour) {
    for (sf::Text& run : runs)
        run.setFillColor(colour);
}

void ChatText::draw(sf::RenderTarget& target, sf::RenderStates states) const {
    // Runs are placed relative to the layout's own origin, so moving the whole line needs no new
    // layout.
    states.transform *= getTransform();
    for (const sf::Text& run : runs)
        target.draw(run, states);
}

} // namespace LUM::Components
