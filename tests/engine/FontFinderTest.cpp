/*
 * Checks that a sans-serif font is found and that repeated calls return the same font object.
 */
#include "engine/FontFinder.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FontFinder, FindsAndKeepsOneSansSerifFont) {
    EXPECT_FALSE(Vesk::FontFinder::findFontFile("sans-serif").empty());
    const sf::Font& font = Vesk::FontFinder::getDefaultFont();
    EXPECT_FALSE(font.getInfo().family.empty());
    EXPECT_EQ(&font, &Vesk::FontFinder::getDefaultFont());
}

} // namespace
