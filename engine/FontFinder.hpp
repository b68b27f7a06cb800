#pragma once
// The system's default sans-serif font, found through fontconfig and loaded once per process.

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
};

} // namespace Vesk
