/*
 * Checks the search for the part of a texture rectangle that is not fully transparent, and the
 * trimming of sprites to it. A small picture with known pixels gives results that can be worked
 * out by hand. What is learnt about a texture is remembered between calls, so the tests also cover
 * when it must be dropped, and the fixture forgets its texture at the end. The last test draws
 * whole and trimmed sprites and compares them pixel by pixel.
 */
#include "engine/OpaqueArea.hpp"

#include "tests/engine/GraphicsContext.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

namespace {

// A 40 x 30 picture, transparent but for a red block at (12..17, 9..20) and one green pixel at (30, 4).
sf::Image picture() {
    sf::Image image;
    image.create(40, 30, sf::Color::Transparent);
    for (unsigned y = 9; y <= 20; ++y)
        for (unsigned x = 12; x <= 17; ++x)
            image.setPixel(x, y, sf::Color::Red);
    // Alpha 1 is the faintest that still shows, so a search that ignored nearly transparent pixels
    // would miss this one.
    image.setPixel(30, 4, sf::Color(0, 255, 0, 1));
    return image;
}

class OpaqueAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the texture is filled, so that the shared context is already held when the
        // first graphics work is done.
        LumenfoldTest::holdGraphicsContext();
        ASSERT_TRUE(texture.loadFromImage(picture()));
    }
    void TearDown() override { Vesk::OpaqueArea::forget(texture); }

    sf::Texture texture;
};

TEST_F(OpaqueAreaTest, FindsWhatShowsWithAPixelOfBorderWhereTheRectangleHasOne) {
    struct Case {
        sf::IntRect rect, shown;
    };
    // In the first case the visible pixels span 12..30 by 4..20; a pixel more on each side gives
    // 11..31 by 3..21, which is 21 x 19 from (11, 3). The border never leaves the asked rectangle:
    // in the fourth, the left and top edges stay at 14 and 15, and only the right and bottom grow.
    const Case cases[] = {
        {{0, 0, 40, 30}, {11, 3, 21, 19}},  // the block and the faint pixel, a pixel wider
        {{0, 0, 25, 30}, {11, 8, 8, 14}},   // the block alone
        {{12, 9, 6, 12}, {12, 9, 6, 12}},   // no border left to add
        {{14, 15, 20, 15}, {14, 15, 5, 7}}, // cut through the block
        {{0, 22, 40, 8}, {0, 22, 0, 0}},    // nothing shows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vesk::OpaqueArea::of(texture, c.rect), c.shown)
            << c.rect.left << "," << c.rect.top << " " << c.rect.width << "x" << c.rect.height;
    }
    // Outside the texture nothing is read: the rectangle comes back as it is.
    const sf::IntRect outside(30, 20, 20, 20);
    // The rectangle would reach x = 50 in a texture 40 wide.
    EXPECT_EQ(Vesk::OpaqueArea::of(texture, outside), outside);
}

TEST_F(OpaqueAreaTest, LearntAlphaAndReadBackAlphaAgree) {
    sf::Texture learnt;
    ASSERT_TRUE(learnt.loadFromImage(picture()));
    // Hands over the picture's alpha directly; `texture` was given none, so its answer comes from
    // its own pixels. Both ways must agree.
    Vesk::OpaqueArea::learn(learnt, picture());
    EXPECT_EQ(Vesk::OpaqueArea::of(learnt, {0, 0, 40, 30}), Vesk::OpaqueArea::of(texture, {0, 0, 40, 30}));
    // A local texture must be forgotten before it is destroyed, since the fixture only does this
    // for its own.
    Vesk::OpaqueArea::forget(learnt);
}

TEST_F(OpaqueAreaTest, ATextureLoadedAgainAtAnotherSizeOrForgottenIsLookedAtAgain) {
    EXPECT_EQ(Vesk::OpaqueArea::of(texture, {0, 0, 25, 30}), sf::IntRect(11, 8, 8, 14));
    sf::Image moved;
    moved.create(30, 30, sf::Color::Transparent);
    moved.setPixel(2, 2, sf::Color::White);
    ASSERT_TRUE(texture.loadFromImage(moved));
    // The new size, 30 x 30 in place of 40 x 30, is enough for the old answer to be dropped. The
    // pixel at (2, 2) with its border gives 3 x 3 from (1, 1).
    EXPECT_EQ(Vesk::OpaqueArea::of(texture, {0, 0, 25, 30}), sf::IntRect(1, 1, 3, 3));

    moved.setPixel(2, 2, sf::Color::Transparent);
    moved.setPixel(20, 20, sf::Color::White);
    texture.update(moved);
    // Updating keeps the size, so nothing marks the remembered alpha as old; code that changes
    // pixels this way has to call `forget` itself.
    Vesk::OpaqueArea::forget(texture);
    EXPECT_EQ(Vesk::OpaqueArea::of(texture, {0, 0, 25, 30}), sf::IntRect(19, 19, 3, 3));
}

// Trimmed, a sprite draws the same picture in the same place, mirrored and scaled too.
TEST_F(OpaqueAreaTest, ATrimmedSpriteDrawsTheSamePixels) {
    for (const sf::Vector2f scale : {sf::Vector2f(1, 1), sf::Vector2f(-1, 1), sf::Vector2f(2, 0.5f)}) {
        sf::Sprite whole(texture, sf::IntRect(0, 0, 25, 30));
        // The origin lies away from the corner, so cutting the rectangle without making up for the
        // shift would move the picture, in the opposite direction when mirrored.
        whole.setOrigin(20, 28);
        whole.setPosition(50, 40);
        whole.setScale(scale);
        sf::Sprite trimmed = whole;
        Vesk::OpaqueArea::trim(trimmed);
        // Makes sure that something was cut, or the comparison would pass with two equal sprites.
        EXPECT_LT(trimmed.getTextureRect().width, 25);

        sf::Image shots[2];
        for (int i = 0; i < 2; ++i) {
            sf::RenderTexture target;
            ASSERT_TRUE(target.create(100, 80));
            target.clear(sf::Color::Blue);
            target.draw(i == 0 ? whole : trimmed);
            target.display();
            shots[i] = target.getTexture().copyToImage();
        }
        int differing = 0, red = 0;
        for (unsigned y = 0; y < 80; ++y)
            for (unsigned x = 0; x < 100; ++x) {
                differing += shots[0].getPixel(x, y) != shots[1].getPixel(x, y);
                // Counted in the trimmed picture, so that two empty shots cannot pass as equal.
                red += shots[1].getPixel(x, y) == sf::Color::Red;
            }
        EXPECT_EQ(differing, 0) << "scale " << scale.x << "," << scale.y;
        EXPECT_GT(red, 0);
    }
}

} // namespace
