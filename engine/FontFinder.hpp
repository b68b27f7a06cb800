#pragma once
// The system's default sans-serif font, found through fontconfig and loaded once per process, and the
// fonts that stand in for it where it has no glyph (Chinese, Japanese, emoji, ...).

#include <SFML/Config.hpp>
#include <SFML/Graphics/Font.hpp>
#include <string>

namespace Vesk {

class FontFinder final {
public:
    FontFinder() = delete;

    // Throws std::runtime_error when fontconfig knows no usable font file.
    [[nodiscard]] static const sf::Font& getDefaultFont();
    // The file fontconfig picks for a family pattern ("sans-serif"); empty when none.
    [[nodiscard]] static std::string findFontFile(const std::string& family);
    // The font to draw `character` with: the default font where it has the character, else the first
    // installed font, in fontconfig's order for sans-serif text, that draws it. Where none does, the
    // default font, which shows its box for it. Answers are kept, so asking each frame costs a lookup.
    [[nodiscard]] static const sf::Font& getFontFor(sf::Uint32 character);
};

} // namespace Vesk
