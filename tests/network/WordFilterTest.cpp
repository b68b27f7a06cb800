/*
 * Tests filterWords, which replaces listed words inside a string with a random run of symbols. As
 * the mask is drawn with std::rand, the tests seed it first and check the range of its length and
 * its characters, not an exact result. Text without a listed word must stay as it is and leave the
 * random sequence untouched.
 */
#include "network/channels/WordFilter.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using LUM::Network::Channels::filterWords;

const std::u32string alphabet = U"\u00A7!@#\u00A3\u00A4$%&\u00A1\u00BF*";

sf::String text(const wchar_t* value) {
    return sf::String(value);
}

// True for an empty string as well, so callers have to check the length separately.
bool onlySymbols(const sf::String& value) {
    for (const sf::Uint32 c : value)
        if (alphabet.find(static_cast<char32_t>(c)) == std::u32string::npos)
            return false;
    return true;
}

// Checks `filtered` is `before` + a run of n symbols + `after`, with n in [low, high].
void expectMasked(const sf::String& filtered, const sf::String& before, const sf::String& after,
                  std::size_t low, std::size_t high) {
    // Must be an ASSERT: the sizes are unsigned, and the subtraction below would wrap if the text
    // were too short. "Scunthorpe" filtered to 9 characters gives a run of 9 - 1 - 5 = 3.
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
        // The first number after seeding. Had the filter drawn one, the rand call after it would
        // give the second number instead.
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
    const Case cases[] = {
        {L"shit", L"", L"", 2, 4},
        {L"HELLO SHIT There", L"HELLO ", L" There", 2, 4},
        {L"Scunthorpe", L"S", L"horpe", 2, 4},
        // Masked whole, never as "cock" with "sucker" left behind.
        {L"you cocksucker!", L"you ", L"!", 5, 10},
    };
    // Many seeds, because the length and the symbols of a mask vary with the random numbers.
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
    std::string letters;
    for (const sf::Uint32 c : value)
        if (c < 128 && std::isalpha(static_cast<int>(c)))
            letters += static_cast<char>(c);
    // Masks hold no ASCII letters, so anything beyond "and" would be a missed word or an ending
    // such as "ing" left behind.
    EXPECT_EQ(letters, "and");
}

} // namespace
