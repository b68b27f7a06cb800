// Drawing a player character: shadow, body cut at the waterline, clothes, hair, the ring in the water
// and the name label of other players.

#include "actors/Man.hpp"
#include "actors/ManMotion.hpp"
#include "actors/ManOverlay.hpp"
#include "engine/Profiling.hpp"
#include "world/AssetFiles.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Vertex.hpp>
#include <algorithm>

namespace LUM {

namespace {

using Layer = CharacterAtlas::Layer;

// The feet of every body frame, where the character is anchored.
const sf::Vector2f feet(90, 270);
const sf::Vector2f upright(1, 1);
// No cut at the bottom of a frame.
constexpr int allRows = 1 << 20;
// The label floats this far above the feet.
constexpr float labelLift = 300.0f;

} // namespace

void Man::takeAtlas() {
    CharacterAtlas::Sources sources;
    sources.bodyPicture = animation.getPicturePath();
    sources.bodyFrames = CharacterIndex::animationFrames(animation);
    sources.clothesPicture = AssetFiles::manClothes;
    sources.hairPicture = AssetFiles::manHair;
    sources.hairColumns = AssetFiles::manHairViews;
    sources.hairRows = ManLook::hairStyles;
    sources.shadowPicture = AssetFiles::manShadow;
    sources.packedPicture = AssetFiles::manAtlas;
    sources.packedIndex = AssetFiles::manAtlasIndex;
    atlas = CharacterAtlas::forSources(sources);
    hairFrame = atlas->getHairFrame(0, look.hairStyle);
}

// The painted part of `frame` of `layer`, drawn with the frame's feet at `at`, scaled about them (a
// negative x scale mirrors it), and with no more than the frame's top `visibleRows` rows.
void Man::addPiece(Layer layer, const sf::IntRect& frame, sf::Vector2f at, sf::Color colour,
                   sf::Vector2f scale, int visibleRows) {
    const CharacterAtlas::Piece* piece = atlas->find(layer, frame);
    if (piece == nullptr || quadCount + 4 > quads.size()) {
        return;
    }
    const int rows = std::min(piece->atlas.height, visibleRows - piece->offset.y);
    if (rows <= 0) {
        return;
    }
    const auto w = static_cast<float>(piece->atlas.width);
    const auto h = static_cast<float>(rows);
    const auto u = static_cast<float>(piece->atlas.left);
    const auto v = static_cast<float>(piece->atlas.top);
    const float left = at.x + (static_cast<float>(piece->offset.x) - feet.x) * scale.x;
    const float top = at.y + (static_cast<float>(piece->offset.y) - feet.y) * scale.y;
    const float right = left + w * scale.x;
    const float bottom = top + h * scale.y;
    sf::Vertex* quad = &quads[quadCount];
    quad[0] = sf::Vertex({left, top}, colour, {u, v});
    quad[1] = sf::Vertex({right, top}, colour, {u + w, v});
    quad[2] = sf::Vertex({right, bottom}, colour, {u + w, v + h});
    quad[3] = sf::Vertex({left, bottom}, colour, {u, v + h});
    quadCount += 4;
}

// Every layer in one draw from the character atlas: the shadow, the body cut at the waterline, the
// shirt and trousers in this character's colours, the hair, and the ring in the water.
void Man::draw(sf::RenderTarget& target, float seconds) {
    Vesk::Profiling::Block block("Man::draw()");
    if (!physical) {
        return;
    }
    const Vesk::Math::Vector3 p =
        isLocal() ? physical->getPosition()
                  : remoteMotion.advance(physical->getPosition(), physical->getSpeed(), seconds);
    if (atlas) {
        quadCount = 0;
        const sf::Vector2f ground(p.x, p.y);
        const sf::IntRect& shadowFrame = atlas->getShadowFrame();
        addPiece(Layer::Shadow, shadowFrame, ground, sf::Color(0, 0, 0, 42), upright, allRows);
        if (!animationName.empty()) {
            addBody(ground, p.z);
        }
        if (submerged) {
            addPiece(Layer::Shadow, shadowFrame, ground, sf::Color(137, 186, 220, 75), {0.75f, 0.25f},
                     allRows);
        }
        if (quadCount > 0) {
            target.draw(quads.data(), quadCount, sf::Quads, sf::RenderStates(&atlas->getTexture()));
        }
    }
    if (!isLocal()) {
        // Above the trees when a local player draws the labels after the world; here otherwise.
        drawnAt = p;
        if (ManOverlay* overlay = ManOverlay::get()) {
            overlay->queueLabel(this);
        } else {
            drawLabel(target, p.x, p.y, p.z);
        }
    }
}

void Man::addBody(sf::Vector2f ground, float z) {
    const Vesk::Animation::Sequence* sequence = animation.getSequence(animationName);
    if (sequence == nullptr) {
        return;
    }
    const sf::IntRect& frame = sequence->frames[sequence->current];
    const sf::Vector2f at(ground.x, ground.y - z);
    // The part of the body under water or sand is not drawn; a depth past the whole frame leaves
    // nothing rather than a flipped picture. The clothes go with it.
    const int rows =
        z < 0 ? std::max(0, static_cast<int>(static_cast<float>(frame.height) + z)) : frame.height;
    addPiece(Layer::Body, frame, at, sf::Color::White, upright, rows);
    addPiece(Layer::Shirt, frame, at, look.shirt, upright, rows);
    addPiece(Layer::Trousers, frame, at, look.trousers, upright, rows);
    const ManMotion::HairFrame known = ManMotion::hairFrame(animationName);
    if (known.known) {
        hairFrame = atlas->getHairFrame(known.column, look.hairStyle);
        hairMirrored = known.mirrored;
    }
    // The hair sits a pixel higher on the idle frame and two while walking.
    const float lift = animationName == "Idle" ? 1.0f : 2.0f;
    addPiece(Layer::Hair, hairFrame, {at.x, at.y - lift}, look.hair, {hairMirrored ? -1.0f : 1.0f, 1.0f},
             allRows);
}

void Man::addNameLabel(sf::VertexArray& batch) {
    nameLabel.setText(label);
    nameLabel.appendTo(batch, sf::Vector2f(drawnAt.x, drawnAt.y - (drawnAt.z + labelLift)));
}

void Man::drawLabel(sf::RenderTarget& target, float x, float y, float z) {
    // Laid out again only when the name changes; a black outline keeps it readable on any ground.
    nameLabel.setText(label);
    nameLabel.draw(target, sf::Vector2f(x, y - (z + labelLift)));
}

} // namespace LUM
