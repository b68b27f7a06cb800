/*
 * Draws a ring at several values and reads single pixels back to check that it fills clockwise
 * from the top, and that values outside the range are held to a fraction of 0 or 1.
 */
#include "engine/RadialProgressBar.hpp"

#include "tests/engine/GraphicsContext.hpp"

#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

namespace {

// Under a display: the ring is read back from its texture.
TEST(RadialProgressBar, FillsClockwiseFromTheTop) {
    LumenfoldTest::holdGraphicsContext();
    Vesk::RadialProgressBar bar(32, 19, 0.0f, 1.0f);
    bar.setColors(sf::Color::White, sf::Color(0, 0, 0, 0));
    // One colour has alpha 255 and the other 0, so alpha alone tells the two parts apart.
    const auto filled = [&](unsigned x, unsigned y) {
        return bar.getTexture().copyToImage().getPixel(x, y).a > 128;
    };

    bar.setCurrent(0.5f);
    bar.update();
    EXPECT_EQ(bar.getTexture().getSize(), sf::Vector2u(32, 32));
    EXPECT_TRUE(filled(28, 16)) << "right (a quarter turn) is filled at one half";
    EXPECT_FALSE(filled(3, 16)) << "left (three quarters) is not";

    bar.setCurrent(0.8f);
    bar.update();
    EXPECT_TRUE(filled(3, 16));
    EXPECT_FALSE(filled(12, 2)) << "just left of the top is the last part to fill";

    bar.setCurrent(7.0f);
    EXPECT_EQ(bar.getFraction(), 1.0f);
    bar.setCurrent(-1.0f);
    EXPECT_EQ(bar.getFraction(), 0.0f);
    // With equal bounds a plain division would be by zero; the fraction must be 0.
    EXPECT_EQ(Vesk::RadialProgressBar(8, 2, 1.0f, 1.0f).getFraction(), 0.0f);
}

} // namespace
