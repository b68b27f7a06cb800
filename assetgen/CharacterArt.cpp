#include "assetgen/CharacterArt.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/Figure.hpp"
#include "assetgen/Palette.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

namespace LUM::AssetGen::Character {

namespace {

constexpr double pi = std::numbers::pi;
// The soles rest two pixels above the frame's bottom edge.
constexpr double footY = 268;
constexpr int WalkFrames = 8;
constexpr int IdleFrames = 4;

// Body measures in pixels of the character's own frame.
constexpr double hipHeight = 94;
constexpr double thigh = 47;
constexpr double shin = 45;
constexpr double ankleHeight = 7;
constexpr double headY = 188;
constexpr double headRadius = 26;

enum Part { Skin = 1, Shirt, Legs, Boots, Belt, ArmLeft, ArmRight, LegLeft, LegRight };

struct Pose {
    double walk = 0; // phase of the stride in radians; ignored when still
    bool moving = false;
    double breath = 0; // 0 to 1, the chest at rest
};

// Two-bone reach from hip to ankle, the knee bending forwards.
Point3 knee(Point3 hip, Point3 ankle) {
    const double dz = ankle.z - hip.z;
    const double dy = ankle.y - hip.y;
    double d = std::hypot(dz, dy);
    d = std::min(d, thigh + shin - 0.01);
    const double toAnkle = std::atan2(dy, dz);
    const double bend =
        std::acos(std::clamp((thigh * thigh + d * d - shin * shin) / (2 * thigh * d), -1.0, 1.0));
    const double angle = toAnkle + bend;
    return {hip.x, hip.y + std::sin(angle) * thigh, hip.z + std::cos(angle) * thigh};
}

void paintLeg(Figure& figure, double side, double phase, bool moving) {
    constexpr double stride = 27;
    const Point3 hip{side * 11, hipHeight, 0};
    Point3 ankle{side * 12, ankleHeight, 0};
    if (moving) {
        // Planted while the body passes over it, then swung forwards raised.
        const double s = std::sin(phase);
        const double c = std::cos(phase);
        ankle.z = stride * s;
        ankle.y = ankleHeight + (c > 0 ? 14 * c * c : 0);
    }
    const Point3 k = knee(hip, ankle);
    const int part = side < 0 ? LegLeft : LegRight;
    figure.limb(hip, k, 10.5, 8.5, Palette::trousers, part);
    figure.limb(k, ankle, 8.5, 7, Palette::trousers, part);
    // The boot: shaft and a foot pointing forwards.
    figure.limb({ankle.x, ankle.y + 12, ankle.z}, ankle, 8, 8, Palette::leather, part);
    figure.limb({ankle.x, ankle.y - 1, ankle.z - 2}, {ankle.x, ankle.y - 2, ankle.z + 11}, 6.5, 6,
                Palette::leather, part);
}

void paintArm(Figure& figure, double side, double swing, double breath) {
    const Point3 shoulder{side * 25, 146 + breath, 0};
    const Point3 elbow{side * 29, 146 + breath - 31 * std::cos(swing), 31 * std::sin(swing)};
    const double fore = swing * 1.5 + 0.25;
    const Point3 wrist{side * 30, elbow.y - 28 * std::cos(fore), elbow.z + 28 * std::sin(fore)};
    const int part = side < 0 ? ArmLeft : ArmRight;
    figure.limb(shoulder, elbow, 9, 7.5, Palette::tunic, part);
    figure.limb(elbow, wrist, 7, 6, Palette::skin, part);
    figure.ball({wrist.x, wrist.y - 4, wrist.z}, 6.5, Palette::skin, part);
}

void paintBody(Figure& figure, const Pose& pose) {
    // A walking body stands one pixel taller than a resting one: the hair is
    // drawn one pixel higher while walking, and must stay on the head.
    const double lift = pose.moving ? 1 : 0;
    const double breath = pose.breath;
    const double legPhase = pose.walk;
    paintLeg(figure, -1, legPhase, pose.moving);
    paintLeg(figure, 1, legPhase + pi, pose.moving);
    figure.limb({-8, hipHeight + lift, 0}, {8, hipHeight + lift, 0}, 13, 13, Palette::trousers, Legs);
    // The tunic flares over the hips; the belt sits on the waist.
    figure.limb({0, 90 + lift, 0}, {0, 104 + lift, 0}, 19.5, 18.5, Palette::tunic, Shirt);
    figure.limb({0, 104 + lift, 0}, {0, 109 + lift, 0}, 19 + breath * 0.3, 19, Palette::leather, Belt, 0.1);
    figure.limb({0, 109 + lift, 0}, {0, 140 + lift, 0}, 18.5 + breath * 0.5, 20.5 + breath, Palette::tunic,
                Shirt);
    figure.limb({-17, 144 + lift + breath, 0}, {17, 144 + lift + breath, 0}, 11, 11, Palette::tunic, Shirt);
    // A satchel strap over the left shoulder, lying on the tunic front and back.
    for (const double side : {1.0, -1.0}) {
        auto onSurface = [&](double x, double y, double radius) {
            const double z = std::sqrt(std::max(0.0, radius * radius - x * x));
            return Point3{x, y + lift, side * (z + 1.2)};
        };
        figure.limb(onSurface(-12, 145 + breath, 21), onSurface(13, 108, 20), 2.4, 2.4, Palette::leather,
                    Belt);
    }
    figure.ball({15, 100 + lift, 13}, 7, Palette::leather, Belt, 0.1);
    figure.limb({0, 150 + lift, 0}, {0, 166 + lift, 0}, 7.5, 7.5, Palette::skin, Skin, -0.1);
    const double swing = pose.moving ? 0.6 * std::sin(legPhase) : 0.04 * breath;
    paintArm(figure, -1, -swing, breath + lift);
    paintArm(figure, 1, swing, breath + lift);

    const Point3 head{0, headY + lift, 0};
    figure.ball(head, headRadius, Palette::skin, Skin);
    figure.ball({-25, headY + lift - 2, 0}, 5.5, Palette::skin, Skin);
    figure.ball({25, headY + lift - 2, 0}, 5.5, Palette::skin, Skin);
    figure.ball({0, headY + lift - 4, headRadius - 1}, 4, Palette::skin, Skin, 0.05);
    figure.mark({-9.5, headY + lift + 2, headRadius - 3.5}, 3, 5, Palette::outline);
    figure.mark({9.5, headY + lift + 2, headRadius - 3.5}, 3, 5, Palette::outline);
    figure.mark({0, headY + lift - 13, headRadius - 5}, 6, 1, Palette::skin[0]);
}

// Hair: a shell over the head, long at the back, a fringe at the front.
void paintHair(Figure& figure) {
    // Drawn one pixel higher than it sits in the picture: see paintBody.
    const Point3 centre{0, headY - 1.0 / 0.92, 0};
    figure.shell(centre, headRadius + 3.5, Palette::hair,
                 [](double right, double up, double forward, int x, int y) {
                     (void)y;
                     const double fringe = 0.42 + 0.08 * std::sin(x * 0.9) + 0.1 * std::abs(right);
                     if (forward > 0.2) {
                         return up > fringe;
                     }
                     return up > -0.45 - 0.15 * std::cos(right * 3);
                 });
}

struct Direction {
    const char* name;
    double facing; // radians, 0 to the screen's right, pi / 2 towards the viewer
    bool mirrored; // drawn as the mirror image of its right-hand twin
};

// Rows of "man.png", in the order of the animation file's names.
constexpr std::array<Direction, 9> directions{{
    {"Idle", pi / 2, false},
    {"Up", -pi / 2, false},
    {"Down", pi / 2, false},
    {"Left", 0, true},
    {"Right", 0, false},
    {"UpLeft", -pi / 4, true},
    {"DownLeft", pi / 4, true},
    {"UpRight", -pi / 4, false},
    {"DownRight", pi / 4, false},
}};

void mirrorFrame(sf::Image& image, int x, int y) {
    for (unsigned j = 0; j < FrameHeight; ++j) {
        for (unsigned i = 0; i < FrameWidth / 2; ++i) {
            const sf::Color left = image.getPixel(x + i, y + j);
            image.setPixel(x + i, y + j, image.getPixel(x + FrameWidth - 1 - i, y + j));
            image.setPixel(x + FrameWidth - 1 - i, y + j, left);
        }
    }
}

} // namespace

Sheet paint() {
    Sheet sheet;
    Picture body =
        makePicture(AssetFiles::manPicture, FrameWidth * WalkFrames, FrameHeight * directions.size(),
                    WalkFrames, static_cast<unsigned>(directions.size()));
    nlohmann::json animations = nlohmann::json::object();
    for (std::size_t row = 0; row < directions.size(); ++row) {
        const Direction& direction = directions[row];
        const bool idle = row == 0;
        const int frames = idle ? IdleFrames : WalkFrames;
        nlohmann::json rects = nlohmann::json::array();
        for (int frame = 0; frame < frames; ++frame) {
            Pose pose;
            if (idle) {
                pose.breath = 0.5 - 0.5 * std::cos(2 * pi * frame / frames);
            } else {
                pose.moving = true;
                pose.walk = 2 * pi * frame / frames;
            }
            Figure figure(FrameWidth, FrameHeight, footY, direction.facing);
            paintBody(figure, pose);
            const int x = frame * static_cast<int>(FrameWidth);
            const int y = static_cast<int>(row * FrameHeight);
            figure.finish(body.image, x, y);
            if (direction.mirrored) {
                mirrorFrame(body.image, x, y);
            }
            rects.push_back({x, y, FrameWidth, FrameHeight});
        }
        // The game runs a walk three times faster than its clock, so this is
        // a cycle of 0.42 s at walking pace: about one stride of 110 pixels,
        // which keeps the planted foot from sliding much over the ground.
        animations[direction.name] = {{"secondsPerFrame", idle ? 0.45 : 0.16}, {"frames", rects}};
    }
    sheet.pictures.push_back(std::move(body));

    // Hair views: front, front three-quarter, side, back three-quarter, back.
    Picture hair = makePicture(AssetFiles::manHair, FrameWidth * 5, FrameHeight, 5, 1);
    const double views[5] = {pi / 2, pi / 4, 0, -pi / 4, -pi / 2};
    for (int view = 0; view < 5; ++view) {
        Figure figure(FrameWidth, FrameHeight, footY, views[view]);
        paintHair(figure);
        figure.finish(hair.image, view * static_cast<int>(FrameWidth), 0);
    }
    sheet.pictures.push_back(std::move(hair));

    Picture shadow = makePicture(AssetFiles::manShadow, FrameWidth, FrameHeight);
    softEllipse(shadow.image, 90, 264, 48, 15, 255);
    sheet.pictures.push_back(std::move(shadow));

    const nlohmann::json anim = {{"texture", AssetFiles::manPicture}, {"animations", animations}};
    sheet.animation = anim.dump(2) + "\n";
    return sheet;
}

} // namespace LUM::AssetGen::Character
