/*
 * Picks font files through fontconfig and hands out loaded SFML fonts, with one store for the
 * process holding the configuration and the results. getFontFor first obtains the default font,
 * and the lookup behind it also records which characters that font covers. A character outside
 * that coverage starts a search through the other installed fonts, and its outcome is remembered,
 * so later requests for it are a single map lookup.
 */
#include "engine/FontFinder.hpp"

#include <fontconfig/fontconfig.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace Vesk {

namespace {

// What fontconfig says about the installed fonts, asked once and kept for the process.
class FontStore final {
public:
    // The configuration may be null when fontconfig cannot start; match and search test for that
    // and report nothing found.
    FontStore() : config(FcInitLoadConfigAndFonts()) {}
    ~FontStore() {
        if (defaultCharset)
            FcCharSetDestroy(defaultCharset);
        if (config)
            FcConfigDestroy(config);
    }
    FontStore(const FontStore&) = delete;
    FontStore& operator=(const FontStore&) = delete;

    static FontStore& get() {
        static FontStore store;
        return store;
    }

    // Fontconfig answers with the nearest font, so a family that is not installed usually yields
    // another font's file. The result is empty when there is no configuration or no match.
    std::string match(const std::string& family) {
        if (!config)
            return {};
        std::string file;
        if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()))) {
            // Both substitutions must come before matching: they apply the configured aliases and
            // fill in the values the pattern leaves open.
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* found = FcFontMatch(config, pattern, &result)) {
                FcChar8* path = nullptr;
                // The path belongs to the found pattern, so it is copied into a string before that
                // pattern is destroyed.
                if (FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path)
                    file = reinterpret_cast<const char*>(path);
                FcCharSet* charset = nullptr;
                // Only the sans-serif lookup sets the coverage, because that is the font
                // getDefaultFont loads. FcCharSetCopy takes a reference of its own, which the
                // destructor releases.
                if (family == "sans-serif" && !defaultCharset &&
                    FcPatternGetCharSet(found, FC_CHARSET, 0, &charset) == FcResultMatch && charset)
                    defaultCharset = FcCharSetCopy(charset);
                FcPatternDestroy(found);
            }
            FcPatternDestroy(pattern);
        }
        return file;
    }

    // Relies on match having run for "sans-serif"; without the recorded coverage every new
    // character goes to the search.
    const sf::Font& fontFor(sf::Uint32 character, const sf::Font& fallback) {
        const auto known = chosen.find(character);
        if (known != chosen.end())
            return known->second ? *known->second : fallback;
        const sf::Font* font = nullptr;
        if (!defaultCharset || !FcCharSetHasChar(defaultCharset, character))
            font = search(character);
        // A null is stored as well, both for characters the default font covers and for those no
        // font can show, so neither is examined twice.
        chosen.emplace(character, font);
        return font ? *font : fallback;
    }

private:
    // The fonts fontconfig would use for sans-serif text, best first; the first that has the character
    // and gives it a visible glyph. Colour bitmap fonts load but draw nothing here, so a glyph is asked for.
    const sf::Font* search(sf::Uint32 character) {
        if (!config)
            return nullptr;
        const sf::Font* found = nullptr;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        if (!pattern)
            return nullptr;
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, character);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        // The pattern keeps its own reference to the set, so this one can be dropped at once.
        FcCharSetDestroy(wanted);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // FcFalse turns trimming off: fonts that add no new characters stay in the list, so there
        // is still a next candidate when an earlier one fails to load or draws nothing.
        if (FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
            for (int i = 0; i < fonts->nfont && !found; ++i) {
                FcCharSet* charset = nullptr;
                FcChar8* path = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
                    !FcCharSetHasChar(charset, character) ||
                    FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch || !path)
                    continue;
                const sf::Font* font = load(reinterpret_cast<const char*>(path));
                if (font && font->getGlyph(character, 16, false).bounds.width > 0)
                    found = font;
            }
            FcFontSetDestroy(fonts);
        }
        FcPatternDestroy(pattern);
        return found;
    }

    const sf::Font* load(const std::string& file) {
        // The flag marks a file as tried even when loading fails, so a broken font is not read
        // again for each character that leads to it.
        auto& slot = loaded[file];
        if (!slot.attempted) {
            slot.attempted = true;
            auto font = std::make_unique<sf::Font>();
            if (font->loadFromFile(file))
                slot.font = std::move(font);
        }
        return slot.font.get();
    }

    struct Loaded {
        bool attempted = false;
        std::unique_ptr<sf::Font> font;
    };

    FcConfig* config;
    FcCharSet* defaultCharset = nullptr;
    // Owns the fonts that chosen points to. Entries are never removed, so those pointers hold for
    // the life of the store.
    std::map<std::string, Loaded> loaded;
    std::unordered_map<sf::Uint32, const sf::Font*> chosen;
};

} // namespace

std::string FontFinder::findFontFile(const std::string& family) {
    return FontStore::get().match(family);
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
    // Set only after a successful load, so a call that threw leaves it empty and the next call
    // tries again.
    font = std::move(loaded);
    return *font;
}

const sf::Font& FontFinder::getFontFor(sf::Uint32 character) {
    // Must come before the store is asked: the first call records the default font's coverage that
    // fontFor tests.
    const sf::Font& standard = getDefaultFont();
    // Plain text never needs the search.
    if (character < 0x250)
        return standard;
    return FontStore::get().fontFor(character, standard);
}

} // namespace Vesk
