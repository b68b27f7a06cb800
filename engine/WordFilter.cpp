#include "engine/WordFilter.hpp"

#include "engine/Math.hpp"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace LUM {

namespace {

// Longer words come before their stems so that "cocksucker" is masked whole, not as "cock" + "sucker".
constexpr std::array<const char*, 35> words = {
    "asshole",    "arsehole",    "bitch",    "ballsack", "balls", "blowjob", "boob",   "breasts", "clit",
    "cocksucker", "cocksucking", "cock",     "cumming",  "cum",   "cunt",    "dildo",  "dick",    "fucker",
    "fucking",    "fuck",        "gay",      "handjob",  "muff",  "penis",   "piss",   "pussy",   "shit",
    "sex",        "slut",        "testicle", "titjob",   "tits",  "titty",   "vagina", "whore",
};

// Not one of these is a letter, so a replacement can never complete a new match and the loop ends.
constexpr std::array<char32_t, 16> alphabet = {
    U'\u00A7', U'!',      U'@',      U'#', U'\u00A3', U'\u00A4', U'$', U'%',
    U'&',      U'\u00A1', U'\u00BF', U'*', U'*',      U'*',      U'*', U'*',
};

const std::vector<std::u32string>& wideWords() {
    static const std::vector<std::u32string> list = [] {
        std::vector<std::u32string> result;
        for (const char* word : words)
            result.emplace_back(word, word + std::char_traits<char>::length(word));
        return result;
    }();
    return list;
}

char32_t lower(char32_t c) {
    // std::tolower is defined only for values an unsigned char holds; others keep their case.
    if (c >= 256)
        return c;
    return static_cast<char32_t>(std::tolower(static_cast<int>(c)));
}

} // namespace

void filterWords(sf::String& text) {
    std::u32string original(text.begin(), text.end());
    std::u32string lowered = original;
    for (char32_t& c : lowered)
        c = lower(c);

    bool changed = false;
    for (const std::u32string& word : wideWords()) {
        std::size_t pos = lowered.find(word);
        if (pos == std::u32string::npos)
            continue;
        // Each pass rebuilds both texts instead of cutting and inserting in place, and resumes after each
        // match rather than at the start. The result is the same: a replacement holds no letter, so no
        // match can begin inside or before it that the previous search had not found. But a 64 KiB line
        // of one word repeated costs a few milliseconds, not seconds of moving the rest of the line.
        std::u32string maskedOriginal;
        std::u32string maskedLowered;
        std::size_t from = 0;
        while (pos != std::u32string::npos) {
            maskedOriginal.append(original, from, pos - from);
            maskedLowered.append(lowered, from, pos - from);
            // The draws stay in this order (every symbol, then the cut) so a seeded run masks alike.
            std::u32string replacement;
            for (std::size_t i = 0; i < word.size(); ++i)
                replacement +=
                    alphabet[static_cast<std::size_t>(Vesk::Math::randomint(0, alphabet.size() - 1))];
            const int cut = Vesk::Math::randomint(0, static_cast<int>(replacement.size() / 2));
            replacement.erase(0, static_cast<std::size_t>(cut));
            maskedOriginal += replacement;
            maskedLowered += replacement;
            from = pos + word.size();
            pos = lowered.find(word, from);
        }
        maskedOriginal.append(original, from);
        maskedLowered.append(lowered, from);
        original = std::move(maskedOriginal);
        lowered = std::move(maskedLowered);
        changed = true;
    }
    if (changed)
        text = sf::String(std::basic_string<sf::Uint32>(original.begin(), original.end()));
}

} // namespace LUM
