#include "network/channels/WordFilter.hpp"

#include "engine/Math.hpp"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace LUM::Network::Channels {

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
        for (std::size_t pos = lowered.find(word); pos != std::u32string::npos; pos = lowered.find(word)) {
            original.erase(pos, word.size());
            lowered.erase(pos, word.size());
            // The draws stay in this order (every symbol, then the cut) so a seeded run masks alike.
            std::u32string replacement;
            for (std::size_t i = 0; i < word.size(); ++i)
                replacement +=
                    alphabet[static_cast<std::size_t>(Vesk::Math::randomint(0, alphabet.size() - 1))];
            const int cut = Vesk::Math::randomint(0, static_cast<int>(replacement.size() / 2));
            replacement.erase(0, static_cast<std::size_t>(cut));
            original.insert(pos, replacement);
            lowered.insert(pos, replacement);
            changed = true;
        }
    }
    if (changed)
        text = sf::String(std::basic_string<sf::Uint32>(original.begin(), original.end()));
}

} // namespace LUM::Network::Channels
