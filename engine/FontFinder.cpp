#include "engine/FontFinder.hpp"

#include <fontconfig/fontconfig.h>
#include <memory>
#include <stdexcept>

namespace Vesk {

std::string FontFinder::findFontFile(const std::string& family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return {};
    std::string file;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()))) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* path = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                file = reinterpret_cast<const char*>(path);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return file;
}

const sf::Font& FontFinder::getDefaultFont() {
    static std::unique_ptr<sf::Font> font;
    if (font)
        return *font;
    const std::string file = findFontFile("sans-serif");
    if (file.empty())
        throw std::runtime_error(
            "FontFinder: fontconfig knows no \"sans-serif\" font; install fonts-dejavu-core");
    auto loaded = std::make_unique<sf::Font>();
    if (!loaded->loadFromFile(file))
        throw std::runtime_error("FontFinder: the default font \"" + file + "\" cannot be loaded");
    font = std::move(loaded);
    return *font;
}

} // namespace Vesk
