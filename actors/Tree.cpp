#include "actors/Tree.hpp"

#include "actors/ActorSounds.hpp"
#include "actors/ClickMessage.hpp"
#include "actors/Man.hpp"
#include "engine/Engine.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/Vector3.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "runtime/EntitySystem.hpp"
#include "runtime/Message.hpp"
#include "runtime/PartnerNotice.hpp"
#include "world/AssetFiles.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"
#include "world/PolygonCollisionShape.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/System/Vector2.hpp>
#include <algorithm>
#include <cstdint>

namespace LUM {

namespace {

// Progress adds up from many small float steps, which fall a hair short of the whole after exactly
// 15 seconds; this much short of 1 counts as done.
constexpr float fellingTolerance = 1e-4f;

const sf::IntRect stumpRect(540, 90, 180, 180);
// The trunk wears down in three stages as the chopping goes on.
const sf::IntRect trunkWholeRect(90, 360, 180, 180);
const sf::IntRect trunkNotchedRect(360, 360, 180, 180);
const sf::IntRect trunkDeepRect(360, 180, 180, 180);
const sf::IntRect crownRect(0, 0, 360, 270);
const sf::IntRect branchesRect(0, 270, 360, 90);
const sf::IntRect strippedRect(360, 0, 360, 90);
const sf::Vector2f trunkOrigin(90, 175);
const sf::Vector2f crownOrigin(180, 535);
const sf::Vector2f branchesOrigin(180, 265);

} // namespace

Tree::Tree()
    : Drovel::Component(registeredName), progressBar(32, 19, 0, 1),
      sheet(ResourceManager::getSpritesheet("Tree")), shadow(ResourceManager::getTexture("Tree::Shadow")),
      axe(ResourceManager::getTexture("Action::Axe")) {}

Tree::~Tree() = default;

void Tree::onAttached() {
    requestMessage(GameMessages::draw.name, [this](Drovel::Message& m) { draw(m); });
    requestMessage(GameMessages::click.name, [this](Drovel::Message& m) { click(m); });
    requestComponent(
        "LUM.Physical",
        [](Drovel::Message& m) {
            // The tree keeps no pointer to its body: it only sets it up once.
            Physical* physical = nullptr;
            if (followPartner(m, physical)) {
                physical->setShape(createOctagonShape({140, 70}, 25));
                physical->setStatic(true);
            }
        },
        true);
    requestMessage(
        "SetPosition",
        [this](Drovel::Message& m) {
            const auto& p = boost::any_cast<const Vesk::Math::Vector3&>(m.payload);
            setPosition({p.x, p.y});
        },
        true);
    requestMessage(
        "#REKT", [this](Drovel::Message& m) { rekt(m); }, true);

    drawId = getMessageId(GameMessages::draw.name);
    clickId = getMessageId(GameMessages::click.name);
    playerPositionId = getMessageId("LUM.Game.Man.GetPosition");
    woodyPositionId = getMessageId("LUM.SetPosition");
    debranchedId = getMessageId("Debranched");
    chopId = getMessageId("LUM.Man.Chop");
    chopEndId = getMessageId("LUM.Man.ChopEnd");
}

bool Tree::covers(const Vesk::Math::Vector2& feet) const {
    // A character lower on the screen than the foot is drawn over the tree. Behind it, the body (about
    // 70 units wide and 230 tall above the feet) is hidden where it meets the crown and its branches,
    // which reach 170 units to each side and from 520 to 175 units above the foot.
    if (felled || feet.y >= position.y) {
        return false;
    }
    const sf::FloatRect body(feet.x - 35.0f, feet.y - 230.0f, 70.0f, 230.0f);
    const sf::FloatRect crown(position.x - 170.0f, position.y - 520.0f, 340.0f, 345.0f);
    return body.intersects(crown);
}

void Tree::fadeCrown(float seconds) {
    const float target = covering ? fadedCrown : 1.0f;
    const float step = seconds * (1.0f - fadedCrown) / fadeSeconds;
    crownOpacity =
        crownOpacity < target ? std::min(target, crownOpacity + step) : std::max(target, crownOpacity - step);
}

void Tree::stopChopping() {
    if (chopping) {
        const Drovel::EntityId player = Man::getLocalPlayer();
        if (player != 0 && entitySystem->isValid(player)) {
            sendMessageToEntity(player, chopEndId,
                                Drovel::Message(Drovel::MessageType::Plain, this, boost::any()));
        }
    }
    chopping = false;
}

void Tree::setPosition(const Vesk::Math::Vector2& foot) {
    position = foot;
    bounds = sf::FloatRect(foot.x - 180.0f, foot.y - 540.0f, 360.0f, 596.0f);
    changeRequestPriority(drawId, static_cast<std::int32_t>(foot.y));
    changeRequestPriority(clickId, static_cast<std::int32_t>(-foot.y));
}

sf::IntRect Tree::getTrunkRect() const {
    if (progress > 2.0f / 3.0f) {
        return trunkDeepRect;
    }
    if (progress > 1.0f / 3.0f) {
        return trunkNotchedRect;
    }
    return trunkWholeRect;
}

void Tree::click(Drovel::Message& message) {
    const auto& event = Drovel::payloadOf(GameMessages::click, message);
    if (felled || !bounds.contains(event.first)) {
        return;
    }
    if (event.second) {
        debranched = true;
    } else {
        if (!chopping) {
            // The first stroke falls at once.
            strokeLeft = 0.0f;
        }
        chopping = true;
    }
    message.handled = true;
}

void Tree::rekt(Drovel::Message&) {
    stopChopping();
    if (!felled) {
        woody = entitySystem->instantiateTemplate("LUM.Woody");
        ActorSounds::play(AssetFiles::treeCrackSound, position);
    }
    felled = true;
    progress = 1.0f;
}

void Tree::fall() {
    stopChopping();
    felled = true;
    woody = entitySystem->instantiateTemplate("LUM.Woody");
    ActorSounds::play(AssetFiles::treeCrackSound, position);
    announceFall();
}

void Tree::announceFall() const {
    // Without a connection the tree still falls here; only the other clients miss it.
    Vesk::Engine* engine = Vesk::Engine::getSingleton();
    if (engine == nullptr) {
        return;
    }
    auto* client = engine->getService<Network::Client>();
    if (client == nullptr) {
        return;
    }
    client->send(Network::Messages::entityMessage(owner, "#REKT"));
}

void Tree::draw(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Tree::draw()");
    Vesk::Profiling::Block block(profile);
    const auto& event = Drovel::payloadOf(GameMessages::draw, message);
    if (!event.second.intersects(bounds)) {
        // Out of sight a tree needs no update: nobody can be chopping it.
        if (updateRegistered) {
            updateRegistered = false;
            dropMessageRequest("LUM.Game.Update");
        }
        return;
    }
    sf::RenderTarget* target = event.first;
    sf::Sprite sprite;
    sprite.setPosition(position);
    if (shadow != nullptr && target != nullptr) {
        sprite.setTexture(*shadow, true);
        sprite.setOrigin(120, 56);
        sprite.setColor(sf::Color(0, 0, 0, 42));
        target->draw(sprite);
    }
    sprite.setColor(sf::Color::White);
    if (sheet != nullptr) {
        sprite.setTexture(sheet->getTexture());
    }

    if (chopping && progress >= 1.0f) {
        fall();
    }
    fadeCrown(event.third);
    if (target != nullptr) {
        paint(*target, sprite);
    }

    if (!updateRegistered) {
        updateRegistered = true;
        requestMessage("LUM.Game.Update", [this](Drovel::Message& m) { update(m); });
    }
}

void Tree::paint(sf::RenderTarget& target, sf::Sprite& sprite) const {
    const auto drawPiece = [&](const sf::IntRect& rect, const sf::Vector2f& origin) {
        if (sheet == nullptr) {
            return;
        }
        sprite.setTextureRect(rect);
        sprite.setOrigin(origin);
        target.draw(sprite);
    };
    if (felled) {
        drawPiece(stumpRect, trunkOrigin);
        return;
    }
    drawPiece(getTrunkRect(), trunkOrigin);
    sprite.setColor(sf::Color(255, 255, 255, static_cast<sf::Uint8>(crownOpacity * 255.0f + 0.5f)));
    drawPiece(crownRect, crownOrigin);
    drawPiece(debranched ? strippedRect : branchesRect, branchesOrigin);
    sprite.setColor(sf::Color::White);
    const auto drawIcon = [&](const sf::Texture& texture) {
        sf::Sprite icon(texture);
        icon.setPosition(position);
        icon.setOrigin(static_cast<float>(texture.getSize().x) / 2.0f,
                       static_cast<float>(texture.getSize().y) / 2.0f);
        target.draw(icon);
    };
    if (progress > 0.0f) {
        drawIcon(progressBar.getTexture());
    }
    if (chopping && axe != nullptr) {
        drawIcon(*axe);
    }
}

void Tree::update(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Tree::update()");
    Vesk::Profiling::Block block(profile);
    const float dt = boost::any_cast<float>(message.payload);

    if (woody != 0) {
        // The log may already be gone (the world torn down around it); then there is nobody to tell.
        if (entitySystem->isValid(woody)) {
            sendMessageToEntity(woody, woodyPositionId,
                                Drovel::Message(Drovel::MessageType::Plain, this,
                                                Vesk::Math::Vector2(position.x, position.y + 175.0f)));
            sendMessageToEntity(woody, debranchedId,
                                Drovel::Message(Drovel::MessageType::Plain, this, debranched));
        }
        woody = 0;
    }

    const Drovel::Message answer = askGlobal(playerPositionId, 0);
    if (!answer.handled) {
        stopChopping();
        covering = false;
    } else {
        const auto& player = boost::any_cast<const Vesk::Math::Vector2&>(answer.payload);
        if (position.distanceSquared(player) > reach * reach) {
            stopChopping();
        }
        covering = covers(player);
    }

    if (chopping) {
        strokeLeft -= dt;
        if (strokeLeft <= 0.0f) {
            ActorSounds::play(AssetFiles::chopSound, position);
            strokeLeft += strokeSeconds;
            // Each stroke tells the character again; the same tree keeps its swing's rhythm.
            const Drovel::EntityId player = Man::getLocalPlayer();
            if (player != 0 && entitySystem->isValid(player)) {
                sendMessageToEntity(player, chopId,
                                    Drovel::Message(Drovel::MessageType::Plain, this,
                                                    Vesk::Math::Vector3(position.x, position.y, 0)));
            }
        }
        progress += dt / choppingSeconds;
        if (progress >= 1.0f - fellingTolerance) {
            progress = 1.0f;
        }
        progressBar.setCurrent(progress);
        progressBar.update();
    }
}

} // namespace LUM
