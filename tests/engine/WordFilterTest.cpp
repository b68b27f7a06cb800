/*
 * Checks the filter that replaces listed words with runs of random symbols. The symbols and the
 * length of each run come from std::rand, so the tests set the seed first to make results
 * repeatable. Some tests check the shape of the result; the last compares it, character by
 * character, with a simple implementation that makes the same draws in the same order.
 */
#include "engine/WordFilter.hpp"

#include "engine/Math.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using LUM::filterWords;

// Only membership matters here, so the star stands once, although the filter's draw favours it.
const std::u32string alphabet = U"\u00A7!@#\u00A3\u00A4$%&\u00A1\u00BF*";

sf::String text(const wchar_t* value) {
    return sf::String(value);
}

bool onlySymbols(const sf::String& value) {
    for (const sf::Uint32 c : value)
        if (alphabet.find(static_cast<char32_t>(c)) == std::u32string::npos)
            return false;
    return true;
}

// Checks `filtered` is `before` + a run of n symbols + `after`, with n in [low, high].
void expectMasked(const sf::String& filtered, const sf::String& before, const sf::String& after,
                  std::size_t low, std::size_t high) {
    // Stops before the subtraction below: sizes are unsigned, and a text that is too short would
    // wrap round to a huge run.
    ASSERT_GE(filtered.getSize(), before.getSize() + after.getSize() + low) << filtered.toAnsiString();
    const std::size_t run = filtered.getSize() - before.getSize() - after.getSize();
    EXPECT_GE(run, low);
    EXPECT_LE(run, high);
    EXPECT_EQ(filtered.substring(0, before.getSize()), before);
    EXPECT_EQ(filtered.substring(before.getSize() + run), after);
    EXPECT_TRUE(onlySymbols(filtered.substring(before.getSize(), run))) << filtered.toAnsiString();
}

TEST(WordFilter, CleanTextIsLeftAloneAndDrawsNoRandomNumbers) {
    for (const wchar_t* clean : {L"", L"hello there", L"sh\u00EFt"}) {
        std::srand(7);
        // Records the first number after the seed and then rewinds. Had the filter drawn even one
        // number, the rand() at the end would give a later one.
        const int expected = std::rand();
        std::srand(7);
        sf::String value = text(clean);
        filterWords(value);
        EXPECT_EQ(value, text(clean));
        EXPECT_EQ(std::rand(), expected) << "random numbers were drawn";
    }
}

TEST(WordFilter, ListedWordsAreMaskedWhereverTheyStand) {
    struct Case {
        const wchar_t* input;
        const wchar_t* before;
        const wchar_t* after;
        std::size_t low, high;
    };
    // A word of n letters becomes n symbols less 0 to n / 2 of them: four letters leave 2 to 4,
    // ten letters leave 5 to 10.
    const Case cases[] = {
        {L"shit", L"", L"", 2, 4},
        {L"HELLO SHIT There", L"HELLO ", L" There", 2, 4},
        {L"Scunthorpe", L"S", L"horpe", 2, 4},
        // Masked whole, never as "cock" with "sucker" left behind.
        {L"you cocksucker!", L"you ", L"!", 5, 10},
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (const auto& c : cases) {
            std::srand(seed);
            sf::String value = text(c.input);
            filterWords(value);
            SCOPED_TRACE(sf::String(c.input).toAnsiString());
            expectMasked(value, text(c.before), text(c.after), c.low, c.high);
            // A second pass finds nothing left to mask.
            sf::String again = value;
            filterWords(again);
            EXPECT_EQ(again, value);
        }
    }
}

TEST(WordFilter, EveryOccurrenceOfEveryWordGoes) {
    std::srand(3);
    sf::String value = text(L"Fuck, fucking FUCKER: balls and ballsack, cum cumming");
    filterWords(value);
    // Masks hold no letters, so whatever letters remain were left by the filter. An ending cut off
    // from its word, such as "ing" or "sack", would show up here.
    std::string letters;
    for (const sf::Uint32 c : value)
        if (c < 128 && std::isalpha(static_cast<int>(c)))
            letters += static_cast<char>(c);
    EXPECT_EQ(letters, "and");
}

// The plain form of the filter: cut each match out of both texts, insert its replacement, search again
// from the start. The filter must give the same text from the same draws.
sf::String cutAndInsert(const sf::String& input) {
    // Order matters: a longer word stands before a shorter one that begins it, as "ballsack"
    // before "balls" and "cumming" before "cum", or its ending would be left behind.
    static const std::array<const char*, 35> words = {
        "asshole", "arsehole", "bitch",      "ballsack",    "balls",   "blowjob", "boob",
        "breasts", "clit",     "cocksucker", "cocksucking", "cock",    "cumming", "cum",
        "cunt",    "dildo",    "dick",       "fucker",      "fucking", "fuck",    "gay",
        "handjob", "muff",     "penis",      "piss",        "pussy",   "shit",    "sex",
        "slut",    "testicle", "titjob",     "tits",        "titty",   "vagina",  "whore"};
    // Sixteen entries for the indexes 0 to 15. The star fills the last five, so it is drawn five
    // times in sixteen.
    const std::u32string symbols = U"\u00A7!@#\u00A3\u00A4$%&\u00A1\u00BF*****";
    std::u32string text(input.begin(), input.end());
    std::u32string lowered = text;
    // Lowering maps one character to one, so a position found in the lowered text is valid in the
    // other as well. Both are edited alike below to keep it so.
    for (char32_t& c : lowered)
        c = c < 256 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c;
    for (const char* w : words) {
        const std::u32string word(w, w + std::char_traits<char>::length(w));
        // One word is used up in the whole text before the next is tried, so draws follow the list
        // and not the text. The loop ends because the symbols inserted contain no letters.
        for (std::size_t pos = lowered.find(word); pos != std::u32string::npos; pos = lowered.find(word)) {
            text.erase(pos, word.size());
            lowered.erase(pos, word.size());
            std::u32string r;
            for (std::size_t i = 0; i < word.size(); ++i)
                r += symbols[static_cast<std::size_t>(Vesk::Math::randomint(0, 15))];
            // Cuts the front of the run after all its symbols are drawn: seven letters lose 0 to
            // 3. A word thus costs one draw for each letter and one for the cut, and the filter
            // must keep that order to give equal text.
            r.erase(0, static_cast<std::size_t>(Vesk::Math::randomint(0, static_cast<int>(r.size() / 2))));
            text.insert(pos, r);
            lowered.insert(pos, r);
        }
    }
    return sf::String(std::basic_string<sf::Uint32>(text.begin(), text.end()));
}

TEST(WordFilter, GivesTheSameTextAsCuttingAndInsertingInPlace) {
    // In the third text "asshole" stands after "sex" but comes earlier in the list, so a filter
    // that drew in text order would give other symbols.
    for (const wchar_t* input : {L"fuckfuck", L"COCKSUCKERcock", L"sexsexsex and ASSHOLEasshole",
                                 L"ballsackballs Scunthorpe shit", L"cumming cum", L"no match at all"}) {
        std::srand(11);
        const sf::String expected = cutAndInsert(text(input));
        std::srand(11);
        sf::String value = text(input);
        filterWords(value);
        EXPECT_EQ(value, expected) << sf::String(input).toAnsiString();
    }
}

} // namespace
