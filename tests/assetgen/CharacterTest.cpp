// "man.anim" names the nine animations with frames inside its picture, the
// character stands on the bottom of its frame, and the hair sits on its head
// in the views the game pairs with each animation.

#include "tests/assetgen/GeneratedAssets.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace LUM::AssetGen::Testing {
namespace {

class ManAnimation : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(assetPath("man.anim"));
        ASSERT_TRUE(in) << "man.anim is missing";
        ASSERT_NO_THROW(anim = nlohmann::json::parse(in));
        ASSERT_TRUE(anim.contains("texture") && anim.contains("animations"));
        body = loadPicture(anim["texture"].get<std::string>());
        hair = loadPicture("LUMHair.png");
    }
    [[nodiscard]] sf::IntRect frame(const std::string& name, std::size_t index) const {
        const auto& r = anim["animations"][name]["frames"][index];
        return {r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()};
    }
    // Share of the hair view's pixels, drawn `lift` pixels up and perhaps
    // mirrored, that lie on the body's frame: hair floating beside the head
    // or above it scores low.
    [[nodiscard]] double hairOnBody(const sf::IntRect& body, int view, int lift, bool mirrored) const {
        int hairPixels = 0;
        int onBody = 0;
        for (int y = 0; y < 270; ++y) {
            for (int x = 0; x < 180; ++x) {
                const int hx = mirrored ? 179 - x : x;
                if (hair.getPixel(view * 180 + hx, y).a < 128) {
                    continue;
                }
                ++hairPixels;
                const int by = y - lift;
                onBody += by >= 0 && this->body.getPixel(body.left + x, body.top + by).a >= 128;
            }
        }
        return hairPixels == 0 ? 0.0 : static_cast<double>(onBody) / hairPixels;
    }

    nlohmann::json anim;
    sf::Image body;
    sf::Image hair;
};

TEST_F(ManAnimation, NamesAllNineAnimationsWithFramesInsideThePicture) {
    const auto size = body.getSize();
    for (const char* name :
         {"Idle", "Up", "Down", "Left", "Right", "UpLeft", "DownLeft", "UpRight", "DownRight"}) {
        ASSERT_TRUE(anim["animations"].contains(name)) << name;
        const auto& animation = anim["animations"][name];
        EXPECT_GT(animation["secondsPerFrame"].get<double>(), 0) << name;
        const std::size_t frames = animation["frames"].size();
        EXPECT_GE(frames, 4U) << name << " is a cycle, not a still";
        for (std::size_t i = 0; i < frames; ++i) {
            const sf::IntRect r = frame(name, i);
            EXPECT_EQ(r.width, 180) << name;
            EXPECT_EQ(r.height, 270) << name;
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.left + r.width <= static_cast<int>(size.x) &&
                        r.top + r.height <= static_cast<int>(size.y))
                << name << " frame " << i << " lies outside " << anim["texture"];
            // The origin (90, 270) is the feet: the lowest painted row is near the bottom.
            int lowest = -1;
            for (int y = 0; y < 270; ++y) {
                for (int x = 0; x < 180; ++x) {
                    lowest = body.getPixel(r.left + x, r.top + y).a >= 128 ? y : lowest;
                }
            }
            EXPECT_GE(lowest, 255) << name << " frame " << i << " floats above its feet";
        }
    }
}

TEST_F(ManAnimation, TheWalksMoveAndTheHairSitsOnTheHead) {
    // Hair views as the game picks them; idle hair is drawn one pixel up,
    // walking hair two.
    struct Pairing {
        const char* animation;
        int view;
        bool mirrored;
    };
    const Pairing pairings[] = {{"Idle", 0, false},  {"Down", 0, false},      {"Up", 4, false},
                                {"Right", 2, false}, {"Left", 2, true},       {"UpRight", 3, false},
                                {"UpLeft", 3, true}, {"DownRight", 1, false}, {"DownLeft", 1, true}};
    for (const Pairing& p : pairings) {
        const int lift = std::string(p.animation) == "Idle" ? 1 : 2;
        for (std::size_t i = 0; i < anim["animations"][p.animation]["frames"].size(); ++i) {
            EXPECT_GT(hairOnBody(frame(p.animation, i), p.view, lift, p.mirrored), 0.75)
                << p.animation << " frame " << i << " with hair view " << p.view;
        }
        if (std::string(p.animation) != "Idle") {
            // Two frames of a walk half a cycle apart show different legs.
            const sf::IntRect a = frame(p.animation, 0);
            const sf::IntRect b = frame(p.animation, anim["animations"][p.animation]["frames"].size() / 2);
            int differing = 0;
            for (int y = 180; y < 270; ++y) {
                for (int x = 0; x < 180; ++x) {
                    differing += body.getPixel(a.left + x, a.top + y) != body.getPixel(b.left + x, b.top + y);
                }
            }
            EXPECT_GT(differing, 200) << p.animation << " does not step";
        }
    }
}

} // namespace
} // namespace LUM::AssetGen::Testing
