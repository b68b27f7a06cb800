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
    bool chopping = false;
    double axe = 0; // while chopping: the arms' angle from straight up towards the front, in radians
};

// The clothes' ramps: the body picture wears the default colours, the clothes sheet the undyed ones.
struct Outfit {
    const Ramp* shirt;
    const Ramp* trousers;
};
const Outfit wornOutfit{&Palette::tunic, &Palette::trousers};
const Outfit plainOutfit{&Palette::undyed, &Palette::undyed};
// Layers of the clothes sheet.
constexpr int ShirtLayer = 1;
constexpr int TrousersLayer = 2;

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

void paintLeg(Figure& figure, const Outfit& outfit, double side, double phase, bool moving) {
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
    figure.limb(hip, k, 10.5, 8.5, *outfit.trousers, part);
    figure.limb(k, ankle, 8.5, 7, *outfit.trousers, part);
    // The boot: shaft and a foot pointing forwards.
    figure.limb({ankle.x, ankle.y + 12, ankle.z}, ankle, 8, 8, Palette::leather, part);
    figure.limb({ankle.x, ankle.y - 1, ankle.z - 2}, {ankle.x, ankle.y - 2, ankle.z + 11}, 6.5, 6,
                Palette::leather, part);
}

void paintArm(Figure& figure, const Outfit& outfit, double side, double swing, double breath) {
    const Point3 shoulder{side * 25, 146 + breath, 0};
    const Point3 elbow{side * 29, 146 + breath - 31 * std::cos(swing), 31 * std::sin(swing)};
    const double fore = swing * 1.5 + 0.25;
    const Point3 wrist{side * 30, elbow.y - 28 * std::cos(fore), elbow.z + 28 * std::sin(fore)};
    const int part = side < 0 ? ArmLeft : ArmRight;
    figure.limb(shoulder, elbow, 9, 7.5, *outfit.shirt, part);
    figure.limb(elbow, wrist, 7, 6, Palette::skin, part);
    figure.ball({wrist.x, wrist.y - 4, wrist.z}, 6.5, Palette::skin, part);
}

// Both hands on the haft of an axe held at `angle` from straight up towards the front: overhead at
// the top of the swing, low in front where the blade meets the trunk.
void paintAxeArms(Figure& figure, const Outfit& outfit, double angle, double lift) {
    const Point3 along{0, std::cos(angle), std::sin(angle)};
    // The way the blade moves at the bottom of the swing: its edge leads.
    const Point3 edge{0, -std::sin(angle), std::cos(angle)};
    const Point3 grip{0, 146 + lift + 50 * along.y, 50 * along.z};
    for (const double side : {-1.0, 1.0}) {
        const Point3 shoulder{side * 25, 146 + lift, 0};
        const Point3 hand{side * 4, grip.y - side * 4 * along.y, grip.z - side * 4 * along.z};
        const Point3 elbow{side * 24, (shoulder.y + hand.y) / 2 - 6, (shoulder.z + hand.z) / 2};
        const int part = side < 0 ? ArmLeft : ArmRight;
        figure.limb(shoulder, elbow, 9, 7.5, *outfit.shirt, part);
        figure.limb(elbow, hand, 7, 6, Palette::skin, part);
        figure.ball(hand, 6.5, Palette::skin, part);
    }
    const Point3 butt{0, grip.y - 12 * along.y, grip.z - 12 * along.z};
    const Point3 head{0, grip.y + 46 * along.y, grip.z + 46 * along.z};
    figure.limb(butt, head, 3.2, 3.2, Palette::wood, ArmRight + 1);
    const Point3 blade{0, head.y + 14 * edge.y, head.z + 14 * edge.z};
    figure.limb({0, head.y - 3 * edge.y, head.z - 3 * edge.z}, blade, 5, 7.5, Palette::metal, ArmRight + 2);
}

void paintBody(Figure& figure, const Outfit& outfit, const Pose& pose) {
    if (outfit.shirt == plainOutfit.shirt) {
        // Shirt and trousers share the undyed ramp; which is which follows from the part painted.
        figure.assignLayer(*outfit.shirt, ShirtLayer);
    }
    // A walking body stands one pixel taller than a resting one: the hair is
    // drawn one pixel higher while walking, and must stay on the head.
    const double lift = pose.moving ? 1 : 0;
    const double breath = pose.breath;
    const double legPhase = pose.walk;
    if (outfit.trousers == plainOutfit.trousers) {
        figure.assignLayer(*outfit.trousers, TrousersLayer);
    }
    paintLeg(figure, outfit, -1, legPhase, pose.moving);
    paintLeg(figure, outfit, 1, legPhase + pi, pose.moving);
    figure.limb({-8, hipHeight + lift, 0}, {8, hipHeight + lift, 0}, 13, 13, *outfit.trousers, Legs);
    if (outfit.shirt == plainOutfit.shirt) {
        figure.assignLayer(*outfit.shirt, ShirtLayer);
    }
    // The tunic flares over the hips; the belt sits on the waist.
    figure.limb({0, 90 + lift, 0}, {0, 104 + lift, 0}, 19.5, 18.5, *outfit.shirt, Shirt);
    figure.limb({0, 104 + lift, 0}, {0, 109 + lift, 0}, 19 + breath * 0.3, 19, Palette::leather, Belt, 0.1);
    figure.limb({0, 109 + lift, 0}, {0, 140 + lift, 0}, 18.5 + breath * 0.5, 20.5 + breath, *outfit.shirt,
                Shirt);
    figure.limb({-17, 144 + lift + breath, 0}, {17, 144 + lift + breath, 0}, 11, 11, *outfit.shirt, Shirt);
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
    if (pose.chopping) {
        paintAxeArms(figure, outfit, pose.axe, breath + lift);
    } else {
        const double swing = pose.moving ? 0.6 * std::sin(legPhase) : 0.04 * breath;
        paintArm(figure, outfit, -1, -swing, breath + lift);
        paintArm(figure, outfit, 1, swing, breath + lift);
    }

    const Point3 head{0, headY + lift, 0};
    figure.ball(head, headRadius, Palette::skin, Skin);
    figure.ball({-25, headY + lift - 2, 0}, 5.5, Palette::skin, Skin);
    figure.ball({25, headY + lift - 2, 0}, 5.5, Palette::skin, Skin);
    figure.ball({0, headY + lift - 4, headRadius - 1}, 4, Palette::skin, Skin, 0.05);
    figure.mark({-9.5, headY + lift + 2, headRadius - 3.5}, 3, 5, Palette::outline);
    figure.mark({9.5, headY + lift + 2, headRadius - 3.5}, 3, 5, Palette::outline);
    figure.mark({0, headY + lift - 13, headRadius - 5}, 6, 1, Palette::skin[0]);
}

// Hair, undyed: a shell over the head in one of three styles. Style 0 is long at the back with a
// fringe at the front, style 1 cropped short, style 2 short with a bun on the crown.
void paintHair(Figure& figure, int style) {
    // Drawn one pixel higher than it sits in the picture: see paintBody.
    const Point3 centre{0, headY - 1.0 / 0.92, 0};
    const Ramp& ramp = Palette::undyed;
    if (style == 0) {
        figure.shell(centre, headRadius + 3.5, ramp, [](double right, double up, double forward, int x, int) {
            const double fringe = 0.42 + 0.08 * std::sin(x * 0.9) + 0.1 * std::abs(right);
            if (forward > 0.2) {
                return up > fringe;
            }
            return up > -0.45 - 0.15 * std::cos(right * 3);
        });
        return;
    }
    figure.shell(centre, headRadius + 2.0, ramp, [](double right, double up, double forward, int x, int) {
        if (forward > 0.2) {
            return up > 0.62 + 0.05 * std::sin(x * 1.7);
        }
        return up > 0.05 - 0.1 * std::abs(right);
    });
    if (style == 2) {
        figure.ball({0, centre.y + headRadius - 2, -headRadius * 0.55}, 11, ramp, 99);
    }
}

struct Direction {
    const char* name;
    double facing; // radians, 0 to the screen's right, pi / 2 towards the viewer
    bool mirrored; // drawn as the mirror image of its right-hand twin
};

// Rows of "man.png", in the order of the animation file's names: the walks, then the swings of
// the axe towards a tree on either side, below and above.
constexpr std::size_t WalkRows = 9;
constexpr std::array<Direction, 13> directions{{
    {"Idle", pi / 2, false},
    {"Up", -pi / 2, false},
    {"Down", pi / 2, false},
    {"Left", 0, true},
    {"Right", 0, false},
    {"UpLeft", -pi / 4, true},
    {"DownLeft", pi / 4, true},
    {"UpRight", -pi / 4, false},
    {"DownRight", pi / 4, false},
    {"ChopDown", pi / 2, false},
    {"ChopUp", -pi / 2, false},
    {"ChopRight", 0, false},
    {"ChopLeft", 0, true},
}};

// The arms' angle in each frame of a swing. The stroke lands in frame 0, when the game plays the
// chop, then the axe comes back up, hangs overhead and falls fast.
constexpr std::array<double, 8> swing{1.95, 1.6, 1.0, 0.3, -0.3, -0.45, -0.15, 0.95};

void mirrorFrame(sf::Image& image, int x, int y) {
    for (unsigned j = 0; j < FrameHeight; ++j) {
        for (unsigned i = 0; i < FrameWidth / 2; ++i) {
            const sf::Color left = image.getPixel(x + i, y + j);
            image.setPixel(x + i, y + j, image.getPixel(x + FrameWidth - 1 - i, y + j));
            image.setPixel(x + FrameWidth - 1 - i, y + j, left);
        }
    }
}

// One swatch per colour a player can wear: shirts, hair and trousers in rows 0, 1 and 2.
Picture paintLooks() {
    constexpr unsigned side = AssetFiles::lookSwatch;
    Picture looks =
        makePicture(AssetFiles::manLooks, side * static_cast<unsigned>(Palette::shirtLooks.size()), side * 3);
    const auto row = [&](unsigned r, const auto& colours) {
        for (unsigned i = 0; i < colours.size(); ++i) {
            for (unsigned y = 0; y < side; ++y) {
                for (unsigned x = 0; x < side; ++x) {
                    looks.image.setPixel(i * side + x, r * side + y, colours[i]);
                }
            }
        }
    };
    row(0, Palette::shirtLooks);
    row(1, Palette::hairLooks);
    row(2, Palette::trouserLooks);
    return looks;
}

} // namespace

Sheet paint() {
    Sheet sheet;
    const unsigned rows = static_cast<unsigned>(directions.size());
    Picture body =
        makePicture(AssetFiles::manPicture, FrameWidth * WalkFrames, FrameHeight * rows, WalkFrames, rows);
    Picture clothes = makePicture(AssetFiles::manClothes, 2 * FrameWidth * WalkFrames, FrameHeight * rows,
                                  2 * WalkFrames, rows);
    nlohmann::json animations = nlohmann::json::object();
    for (std::size_t row = 0; row < directions.size(); ++row) {
        const Direction& direction = directions[row];
        const bool idle = row == 0;
        const bool chop = row >= WalkRows;
        const int frames = idle ? IdleFrames : chop ? static_cast<int>(swing.size()) : WalkFrames;
        nlohmann::json rects = nlohmann::json::array();
        for (int frame = 0; frame < frames; ++frame) {
            Pose pose;
            if (idle) {
                pose.breath = 0.5 - 0.5 * std::cos(2 * pi * frame / frames);
            } else if (chop) {
                pose.chopping = true;
                pose.axe = swing[frame];
            } else {
                pose.moving = true;
                pose.walk = 2 * pi * frame / frames;
            }
            const int x = frame * static_cast<int>(FrameWidth);
            const int y = static_cast<int>(row * FrameHeight);
            Figure figure(FrameWidth, FrameHeight, footY, direction.facing);
            paintBody(figure, wornOutfit, pose);
            figure.finish(body.image, x, y);
            // The same figure undyed, cut into its shirt and its trousers, pixel for pixel over the body.
            Figure plain(FrameWidth, FrameHeight, footY, direction.facing);
            paintBody(plain, plainOutfit, pose);
            const int trousersX = x + static_cast<int>(FrameWidth * WalkFrames);
            plain.finish(clothes.image, x, y, ShirtLayer);
            plain.finish(clothes.image, trousersX, y, TrousersLayer);
            if (direction.mirrored) {
                mirrorFrame(body.image, x, y);
                mirrorFrame(clothes.image, x, y);
                mirrorFrame(clothes.image, trousersX, y);
            }
            rects.push_back({x, y, FrameWidth, FrameHeight});
        }
        // The game runs a walk three times faster than its clock, so this is
        // a cycle of 0.42 s at walking pace: about one stride of 110 pixels,
        // which keeps the planted foot from sliding much over the ground.
        // A swing takes the 0.75 s between two chops.
        const double seconds = idle ? 0.45 : chop ? 0.75 / static_cast<double>(swing.size()) : 0.16;
        animations[direction.name] = {{"secondsPerFrame", seconds}, {"frames", rects}};
    }
    sheet.pictures.push_back(std::move(body));
    sheet.pictures.push_back(std::move(clothes));

    // Hair views in the columns: front, front three-quarter, side, back three-quarter, back; one
    // style in each row.
    Picture hair = makePicture(AssetFiles::manHair, FrameWidth * 5, FrameHeight * HairStyles, 5, HairStyles);
    const double views[5] = {pi / 2, pi / 4, 0, -pi / 4, -pi / 2};
    for (unsigned style = 0; style < HairStyles; ++style) {
        for (int view = 0; view < 5; ++view) {
            Figure figure(FrameWidth, FrameHeight, footY, views[view]);
            paintHair(figure, static_cast<int>(style));
            figure.finish(hair.image, view * static_cast<int>(FrameWidth),
                          static_cast<int>(style * FrameHeight));
        }
    }
    sheet.pictures.push_back(std::move(hair));
    sheet.pictures.push_back(paintLooks());

    Picture shadow = makePicture(AssetFiles::manShadow, FrameWidth, FrameHeight);
    softEllipse(shadow.image, 90, 264, 48, 15, 255);
    sheet.pictures.push_back(std::move(shadow));

    const nlohmann::json anim = {{"texture", AssetFiles::manPicture}, {"animations", animations}};
    sheet.animation = anim.dump(2) + "\n";
    return sheet;
}

} // namespace LUM::AssetGen::Character
