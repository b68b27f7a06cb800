#include "actors/Woody.hpp"

#include "actors/ActorSounds.hpp"
#include "actors/ClickMessage.hpp"
#include "actors/Man.hpp"
#include "engine/Math.hpp"
#include "engine/Profiling.hpp"
#include "engine/Spritesheet.hpp"
#include "network/WorldMessages.hpp"
#include "network/channels/World.hpp"
#include "runtime/EntitySystem.hpp"
#include "runtime/Message.hpp"
#include "world/AssetFiles.hpp"
#include "world/DrawMessages.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace LUM {

namespace {

// The crown reaches 360 units from the place of a falling log, and a rope 250 more.
constexpr float paintReach = 900.0f;

const sf::IntRect trunkRect(540, 270, 180, 270);
const sf::IntRect crownRect(0, 0, 360, 270);
const sf::IntRect branchesRect(0, 270, 360, 90);
const sf::IntRect strippedRect(360, 0, 360, 90);

// Every log shares one copy of "tree.png" and three sprites on it; each log moves, turns and colours
// them for itself just before it uses them, so logs are drawn strictly one after another.
struct SharedSprites {
    SharedSprites() {
        // A missing picture leaves the sprites without a texture: logs still work, they just draw nothing.
        sheet.loadFromFile(AssetFiles::tree, 8, 6);
        trunk.setTexture(sheet.getTexture());
        trunk.setTextureRect(trunkRect);
        trunk.setOrigin(90, 135);
        crown.setTexture(sheet.getTexture());
        crown.setTextureRect(crownRect);
        crown.setOrigin(180, 315);
        branches.setTexture(sheet.getTexture());
        branches.setTextureRect(branchesRect);
        branches.setOrigin(180, 45);
    }

    void place(const sf::Vector2f& at) {
        trunk.setPosition(at);
        crown.setPosition(at);
        branches.setPosition(at);
    }

    void rotate(float degrees) {
        trunk.setRotation(degrees);
        crown.setRotation(degrees);
        branches.setRotation(degrees);
    }

    Vesk::Spritesheet sheet;
    sf::Sprite trunk;
    sf::Sprite crown;
    sf::Sprite branches;
};

SharedSprites& shared() {
    static SharedSprites sprites;
    return sprites;
}

} // namespace

Woody::Woody() : Drovel::Component(registeredName) {
    shared();
}

Woody::~Woody() = default;

void Woody::loadPictures() {
    shared();
}

void Woody::onAttached() {
    requestMessage("LUM.Game.Update", [this](Drovel::Message& m) { update(m); });
    requestMessage(GameMessages::click.name, [this](Drovel::Message& m) { click(m); });
    requestMessage(
        "LUM.SetPosition",
        [this](Drovel::Message& m) { setPosition(boost::any_cast<const Vesk::Math::Vector2&>(m.payload)); },
        true);
    requestMessage(
        "Debranched", [this](Drovel::Message& m) { debranched = boost::any_cast<bool>(m.payload); }, true);
    requestMessage(
        treeMessage, [this](Drovel::Message& m) { tree = boost::any_cast<unsigned int>(m.payload); }, true);
    requestMessage(
        Network::Channels::World::logMessage, [this](Drovel::Message& m) { applyServerState(m); }, true);

    drawId = getMessageId(GameMessages::draw.name);
    positionId = getMessageId("LUM.SetPosition");
    playerPositionId = getMessageId("LUM.Game.Man.GetPosition");
}

float Woody::getRotation() const {
    return angle < 91.0f ? angle : 90.0f;
}

void Woody::setPosition(const Vesk::Math::Vector2& place) {
    position = place;
    SharedSprites& sprites = shared();
    sprites.place(place);
    // The shared trunk may still carry another log's turn; measure this log as it is drawn.
    sprites.trunk.setRotation(getRotation());
    bounds = sprites.trunk.getGlobalBounds();
}

void Woody::update(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Woody::update()");
    Vesk::Profiling::Block block(profile);
    const float dt = boost::any_cast<float>(message.payload);

    angle += std::min((angle + 1.0f) * 3.0f, 180.0f) * dt;
    if (trimmed && alpha > 0) {
        fade -= dt * 100.0f;
        alpha = static_cast<int>(fade);
    }
    changeRequestPriority(drawId, static_cast<std::int32_t>(position.y));
    if (drawPending) {
        requestMessage(GameMessages::draw.name, [this](Drovel::Message& m) { draw(m); });
        drawPending = false;
    }
}

void Woody::click(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Woody::click()");
    Vesk::Profiling::Block block(profile);
    const auto& event = Drovel::payloadOf(GameMessages::click, message);
    if (!bounds.contains(event.first)) {
        return;
    }
    const Drovel::Message answer = askGlobal(playerPositionId, 0);
    // With nobody to tie the log to or to trim it for, the click is not for this log.
    if (!answer.handled) {
        return;
    }
    namespace W = Network::WorldMessages;
    const float d = position.distance(boost::any_cast<const Vesk::Math::Vector2&>(answer.payload));
    if (event.second) {
        if (tied) {
            tied = false;
            tell(W::untieKind);
        } else {
            if (!trimmed) {
                tell(W::trimKind);
            }
            trimmed = true;
        }
        message.handled = true;
    } else if (d < tieReach && !tied && dragger == 0) {
        // A log on another player's rope is theirs until they let go.
        tied = true;
        tell(W::tieKind);
        ActorSounds::play(AssetFiles::ropeSound, position);
        message.handled = true;
    }
}

void Woody::tell(std::uint8_t kind) const {
    if (tree != 0) {
        Network::Channels::World::send(Network::WorldMessages::treeAction(kind, tree));
    }
}

void Woody::applyServerState(Drovel::Message& message) {
    namespace W = Network::WorldMessages;
    const auto& notice = boost::any_cast<const Network::Channels::World::LogNotice&>(message.payload);
    const bool nowTrimmed = (notice.state.flags & W::logTrimmed) != 0;
    if (trimmed && !nowTrimmed) {
        fade = 255.0f;
        alpha = 255;
    }
    // The server's log lies where it says: a fall still being shown here ends at once, and a log that
    // was trimmed before this client saw it shows no crown fading away.
    if (!settled) {
        settled = true;
        angle = settledAngle;
        if (nowTrimmed) {
            fade = 0.0f;
            alpha = 0;
        }
    }
    trimmed = nowTrimmed;
    debranched = (notice.state.flags & W::logStripped) != 0;
    const bool mine = notice.dragger != 0 && notice.dragger == Man::getLocalPlayer();
    const Drovel::EntityId holder = mine ? 0 : notice.dragger;
    // A rope that goes on holding the log goes on pulling it from where it is drawn here; the server's
    // record of the rope trails behind.
    const bool stillHeld = (mine && tied) || (holder != 0 && holder == dragger);
    tied = mine;
    dragger = holder;
    if (!stillHeld) {
        sendMessageToEntity(
            owner, positionId,
            Drovel::Message(Drovel::MessageType::Plain, this,
                            Vesk::Math::Vector2(notice.state.position.x, notice.state.position.y)));
    }
}

void Woody::draw(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Woody::draw()");
    Vesk::Profiling::Block block(profile);
    const auto& event = Drovel::payloadOf(GameMessages::draw, message);
    sf::RenderTarget* target = event.first;
    SharedSprites& sprites = shared();
    sprites.place(position);
    sprites.trunk.setTextureRect(trunkRect);
    sprites.crown.setTextureRect(crownRect);
    sprites.branches.setTextureRect(branchesRect);

    const sf::RectangleShape rope = pullRope();
    poseFall();
    // Out of sight a log paints nothing, so that a world of felled trees costs a frame only the logs it
    // shows. Every picture of a log, falling or lying, and its rope stay within this reach of its place.
    const sf::FloatRect reach(position.x - paintReach, position.y - paintReach, 2 * paintReach,
                              2 * paintReach);
    if (target == nullptr || !event.second.intersects(reach)) {
        return;
    }
    paint(*target, rope);
}

sf::RectangleShape Woody::pullRope() {
    // A zero-size shape with its outline shows as a 10 x 10 knot on the log.
    sf::RectangleShape rope({0, 0});
    rope.setOutlineColor(sf::Color::Black);
    rope.setOutlineThickness(5);
    rope.setPosition(position);
    ropeShown = 0.0f;
    if (!trimmed) {
        return rope;
    }
    const std::optional<Vesk::Math::Vector2> holder = ropeHolder();
    if (!holder) {
        return rope;
    }
    const Vesk::Math::Vector2 hand = *holder - Vesk::Math::Vector2(45, 64);
    float d = position.distance(hand);
    if (d > ropeLength) {
        const Vesk::Math::Vector2 toLog = (position - hand).getNormalized();
        sendMessageToEntity(owner, positionId,
                            Drovel::Message(Drovel::MessageType::Plain, this, hand + toLog * ropeLength));
        // The rope is drawn to where the pull left the log, so it never shows longer than it is.
        d = position.distance(hand);
    }
    rope.setSize({d, 0});
    rope.setOrigin(d / 2.0f, 0);
    rope.setPosition((hand + position) / 2.0f);
    rope.setRotation(Vesk::Math::radToDeg((position - hand).getAngle()));
    ropeShown = d;
    return rope;
}

std::optional<Vesk::Math::Vector2> Woody::ropeHolder() {
    if (tied) {
        const Drovel::Message answer = askGlobal(playerPositionId, 0);
        if (!answer.handled) {
            return std::nullopt;
        }
        return boost::any_cast<const Vesk::Math::Vector2&>(answer.payload);
    }
    if (dragger == 0) {
        return std::nullopt;
    }
    // A dragger who has left lets go of the log where it is.
    if (!entitySystem->isValid(dragger)) {
        dragger = 0;
        return std::nullopt;
    }
    for (Drovel::Component* component : entitySystem->getEntityComponents(dragger, Man::componentName)) {
        if (const auto* man = dynamic_cast<const Man*>(component)) {
            const Vesk::Math::Vector3 drawn = man->getDrawnPosition();
            return Vesk::Math::Vector2(drawn.x, drawn.y);
        }
    }
    return std::nullopt;
}

void Woody::poseFall() {
    SharedSprites& sprites = shared();
    const float x = position.x;
    const float y = position.y;
    if (angle < 91.0f) {
        const float theta = Vesk::Math::degToRad(angle + 90.0f);
        sprites.rotate(angle);
        sprites.place(
            {(1.0f - std::cos(theta)) * 270.0f + x - 270.0f, (1.0f - std::sin(theta)) * 220.0f + y - 360.0f});
    } else if (!settled) {
        // Settle on the first draw past the fall, however far the updates carried the angle, so the log
        // always comes to rest where its fall ended.
        sprites.rotate(90.0f);
        settled = true;
        const Vesk::Math::Vector2 rest(x + 270.0f, y - 140.0f);
        sendMessageToEntity(owner, positionId, Drovel::Message(Drovel::MessageType::Plain, this, rest));
        ActorSounds::play(AssetFiles::treeThudSound, rest);
        angle = settledAngle;
    } else {
        sprites.rotate(90.0f);
    }
}

void Woody::paint(sf::RenderTarget& target, const sf::RectangleShape& rope) const {
    SharedSprites& sprites = shared();
    target.draw(sprites.trunk);
    if (alpha > 0) {
        const sf::Color faded(255, 255, 255, static_cast<sf::Uint8>(std::clamp(alpha, 0, 255)));
        sprites.crown.setColor(faded);
        sprites.branches.setColor(faded);
        if (debranched) {
            sprites.branches.setTextureRect(strippedRect);
        }
        target.draw(sprites.crown);
        target.draw(sprites.branches);
        sprites.branches.setTextureRect(branchesRect);
        sprites.crown.setColor(sf::Color::White);
        sprites.branches.setColor(sf::Color::White);
    }
    target.draw(rope);
}

} // namespace LUM
