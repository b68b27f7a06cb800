#pragma once
// A chat line laid out for drawing: wrapped into rows no wider than a width, breaking after spaces
// (or between any two characters of a script written without spaces, and inside a word too long for a
// row), and cut into runs so that every character is drawn in a font that has it. Laying out costs
// glyph lookups and text geometry, so a line is laid out once and drawn as often as wanted.

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Drawable.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Transformable.hpp>
#include <SFML/System/String.hpp>
#include <cstddef>
#include <vector>

namespace LUM::Components {

class ChatText final : public sf::Drawable, public sf::Transformable {
public:
    // Rows are a third taller than the characters: 16 apart for the chat's 12.
    [[nodiscard]] static float rowHeight(unsigned characterSize) {
        return static_cast<float>(characterSize) * 4.0f / 3.0f;
    }

    ChatText() = default;
    // `width` 0 or less: one row, however long. A line break always starts a new row.
    ChatText(const sf::String& line, unsigned characterSize, float width);
    // The part of `line` at its end that fits in `width`, on one row: what a typing line shows so that
    // its end, where the caret is, stays in view.
    [[nodiscard]] static ChatText tail(const sf::String& line, unsigned characterSize, float width);

    [[nodiscard]] std::size_t rows() const { return rowWidths.size(); }
    // The widest row.
    [[nodiscard]] float width() const;
    [[nodiscard]] float rowWidth(std::size_t row) const { return rowWidths.at(row); }
    // The rows' text, for checking how a line was broken.
    [[nodiscard]] const std::vector<sf::String>& rowText() const { return rowStrings; }

    void setFillColor(sf::Color colour);

    // How wide `text` is in the fonts that draw it.
    [[nodiscard]] static float measure(const sf::String& text, unsigned characterSize);

private:
    void draw(sf::RenderTarget& target, sf::RenderStates states) const override;
    void addRow(const sf::String& row, float y);

    unsigned size = 12;
    std::vector<sf::Text> runs;
    std::vector<float> rowWidths;
    std::vector<sf::String> rowStrings;
};

} // namespace LUM::Components
