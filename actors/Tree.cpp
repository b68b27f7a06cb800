/*
 * Runs a tree from standing through chopping to a stump with a log. A click only starts the
 * chopping; updates check the distance, count the progress and report to the server, and the draw
 * after progress reaches 1 carries out the fall. Updates are requested only while the tree is in
 * view, so drawing decides whether the rest runs. The local player's progress is kept apart from
 * that shown for another character, and server messages can fell the tree, stand it up again or
 * place its log. Each route to felling must end the chopping and create the log exactly once.
 */
#include "actors/Tree.hpp"

#include "actors/ActorSounds.hpp"
#include "actors/ClickMessage.hpp"
#include "actors/Man.hpp"
#include "actors/Woody.hpp"
#include "engine/Engine.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/Vector3.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/WorldMessages.hpp"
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
// All pieces are drawn at the foot, and the origins stack them without gaps: the crown covers 535
// to 265 units above it, the branches 265 to 175, and the trunk 175 above to 5 below.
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
    using Network::Channels::World;
    requestMessage(
        World::choppingMessage, [this](Drovel::Message& m) { onChopping(m); }, true);
    requestMessage(
        World::treeMessage, [this](Drovel::Message& m) { onTreeState(m); }, true);
    requestMessage(
        World::logMessage, [this](Drovel::Message& m) { onLogState(m); }, true);

    // Ids are looked up once here because the code below uses them again and again; setPosition()
    // also needs the draw and click ids to change priorities.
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
    // With the foot at (1000, 1000), the crown box spans y from 480 to 825. Feet at (1000, 900)
    // give a body from 670 to 900, which overlaps; feet at (1000, 400) end above the crown and do
    // not.
    return body.intersects(crown);
}

// The step is sized so that the whole way between full and faded takes `fadeSeconds` in either
// direction. The min and max stop it at the target, so a long frame cannot overshoot.
void Tree::fadeCrown(float seconds) {
    const float target = covering ? fadedCrown : 1.0f;
    const float step = seconds * (1.0f - fadedCrown) / fadeSeconds;
    crownOpacity =
        crownOpacity < target ? std::min(target, crownOpacity + step) : std::max(target, crownOpacity - step);
}

// Can be called at any time: the character is told only if chopping was really going on. Progress
// is kept, so a player who comes back carries on where the chopping stopped.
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
    // The box reaches 180 units to each side, 540 above the foot and 56 below it. Both the click
    // test and the visibility test use it, so it must move with the tree.
    bounds = sf::FloatRect(foot.x - 180.0f, foot.y - 540.0f, 360.0f, 596.0f);
    changeRequestPriority(drawId, static_cast<std::int32_t>(foot.y));
    // The sign is opposite to the draw priority: lower numbers are served first, so the tree drawn
    // in front hears the click before those behind it.
    changeRequestPriority(clickId, static_cast<std::int32_t>(-foot.y));
}

// With 15 seconds for the whole felling, the picture changes after about 5 and 10 seconds of
// chopping.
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
    // A stump takes no clicks, so they pass on to whatever lies behind it.
    if (felled || !bounds.contains(event.first)) {
        return;
    }
    namespace W = Network::WorldMessages;
    if (event.second) {
        // Stripping is reported only the first time; further clicks are still taken but change
        // nothing.
        if (!debranched) {
            Network::Channels::World::send(W::treeAction(W::stripKind, owner));
        }
        debranched = true;
    } else {
        if (!chopping) {
            // The first stroke falls at once.
            strokeLeft = 0.0f;
        }
        // The player's distance is not checked here: the next update stops the chopping if the
        // player is out of reach, before the server is told of it.
        chopping = true;
    }
    message.handled = true;
}

// Fells the tree on word from outside, so unlike fall() it does not announce anything.
void Tree::rekt(Drovel::Message&) {
    stopChopping();
    choppingAnnounced = false;
    setChopper(0);
    // The message may reach a tree that is already down, and a second log must not appear.
    if (!felled) {
        createLog();
        ActorSounds::play(AssetFiles::treeCrackSound, position);
    }
    felled = true;
    progress = 1.0f;
}

// Called from draw() when this client's own chopping is complete. Chopping is stopped first, which
// also keeps the next draw from felling the tree again.
void Tree::fall() {
    stopChopping();
    // The felling ends the chopping on the server too.
    choppingAnnounced = false;
    setChopper(0);
    felled = true;
    createLog();
    ActorSounds::play(AssetFiles::treeCrackSound, position);
    announceFall();
}

void Tree::createLog() {
    // Two copies of the id with different lives: `woody` marks a log that still waits for its
    // first placing and is cleared after it, while `log` is kept so that server notices and
    // standUp() can find the log.
    woody = entitySystem->instantiateTemplate("LUM.Woody");
    log = woody;
    if (log == 0) {
        return;
    }
    sendMessageToEntity(log, Woody::treeMessage, static_cast<unsigned int>(owner));
    if (pendingLog) {
        // A notice that arrived before the felling is applied now. It also clears `woody`, so the
        // next update does not move the log back to the tree.
        forwardLog(*pendingLog);
        pendingLog.reset();
    }
}

void Tree::forwardLog(const Network::Channels::World::LogNotice& notice) {
    // The server's state places the log for good: the tree's own first placing would undo it.
    woody = 0;
    if (entitySystem->isValid(log)) {
        sendMessageToEntity(log, Network::Channels::World::logMessage, notice);
    }
}

void Tree::onLogState(Drovel::Message& message) {
    const auto& notice = boost::any_cast<const Network::Channels::World::LogNotice&>(message.payload);
    if (log != 0 && entitySystem->isValid(log)) {
        forwardLog(notice);
    } else {
        // The log comes with the felling, which may still be on its way.
        pendingLog = notice;
    }
}

void Tree::onTreeState(Drovel::Message& message) {
    namespace W = Network::WorldMessages;
    const auto& state = boost::any_cast<const W::TreeState&>(message.payload);
    // Taken over before the tree is felled, because the update that places the new log passes this
    // flag on to it.
    debranched = (state.flags & W::treeStripped) != 0;
    const bool standing = (state.flags & W::treeFelled) == 0;
    // Acts only on a difference, so a repeated state neither creates another log nor resets
    // progress on a standing tree.
    if (standing && felled) {
        standUp();
    } else if (!standing && !felled) {
        rekt(message);
    }
}

// Returns to an untouched standing tree: the log is destroyed, and its id and any stored notice
// are forgotten so that they cannot act on a later felling.
void Tree::standUp() {
    choppingAnnounced = false;
    if (log != 0 && entitySystem->isValid(log)) {
        entitySystem->destroyEntity(log);
    }
    log = 0;
    woody = 0;
    pendingLog.reset();
    felled = false;
    chopping = false;
    progress = 0.0f;
    shownProgress = 0.0f;
    progressBar.setCurrent(0.0f);
    progressBar.update();
}

void Tree::onChopping(Drovel::Message& message) {
    const auto& notice = boost::any_cast<const Network::Channels::World::ChoppingNotice&>(message.payload);
    // This client's own chopping counts only its own time.
    if (felled || (notice.chopper != 0 && notice.chopper == Man::getLocalPlayer())) {
        return;
    }
    setChopper(notice.chopper);
    shownProgress = notice.progress;
    // Shows whichever is further along, this client's own progress or the other character's, so
    // the bar does not drop back when the notice is behind.
    progressBar.setCurrent(std::max(progress, shownProgress));
    progressBar.update();
}

// Keeps start and end messages paired: the previous character is told to stop before the new one
// starts, and naming the same one again sends nothing. An id of 0 means nobody.
void Tree::setChopper(Drovel::EntityId character) {
    if (character == chopper) {
        return;
    }
    if (chopper != 0 && entitySystem->isValid(chopper)) {
        sendMessageToEntity(chopper, "LUM.Man.ChopEnd", boost::any());
    }
    chopper = character;
    if (chopper != 0 && entitySystem->isValid(chopper)) {
        sendMessageToEntity(chopper, "LUM.Man.Chop", Vesk::Math::Vector3(position.x, position.y, 0));
    }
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
    // Sends the same "#REKT" that this class answers with rekt(), addressed to the tree's own
    // entity id.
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
            // Dropping the request also delays the placing of a log created out of view, which
            // waits in `woody` until the tree is seen again and updates resume.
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
    // The shadow was drawn with the same sprite in faint black, which would darken the tree.
    sprite.setColor(sf::Color::White);
    if (sheet != nullptr) {
        sprite.setTexture(sheet->getTexture());
    }

    // Done before painting, so this very frame already shows the stump. rekt() also sets progress
    // to 1 but stops the chopping, so it does not lead here.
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
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Only the crown and
    // branches fade; the trunk above was drawn in full white.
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
    if (progress > 0.0f || shownProgress > 0.0f) {
        drawIcon(progressBar.getTexture());
    }
    // The axe shows for the local player's chopping as well as for another character's.
    if ((chopping || chopper != 0) && axe != nullptr) {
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
        // Cleared whether or not the log was still there, so the first placing happens at most
        // once.
        woody = 0;
    }

    // When no player answers, nobody can be in reach or behind the crown, so both states are
    // ended.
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
    // The server hears of chopping that goes on in reach, not of a click from too far away.
    if (chopping != choppingAnnounced) {
        // Sent only when the state changes, once at the start and once at the end, with the
        // progress reached so far.
        choppingAnnounced = chopping;
        Network::Channels::World::send(Network::WorldMessages::chop({owner, chopping, progress}));
    }
    // A character that has gone is simply forgotten; setChopper() is not needed, as there is
    // nobody left to send an end message to.
    if (chopper != 0 && !entitySystem->isValid(chopper)) {
        chopper = 0;
    }
    if (chopper != 0) {
        // Only shown: the other player's client counts the time that fells the tree.
        shownProgress = std::min(1.0f, shownProgress + dt / choppingSeconds);
        progressBar.setCurrent(std::max(progress, shownProgress));
        progressBar.update();
    }

    if (chopping) {
        strokeLeft -= dt;
        if (strokeLeft <= 0.0f) {
            ActorSounds::play(AssetFiles::chopSound, position);
            // Adds the interval instead of setting it, so time overrun by one update comes off the
            // next wait and the rhythm does not drift: a remainder of -0.01 makes the next stroke
            // due 0.01 seconds sooner.
            strokeLeft += strokeSeconds;
            // Each stroke tells the character again; the same tree keeps its swing's rhythm.
            const Drovel::EntityId player = Man::getLocalPlayer();
            if (player != 0 && entitySystem->isValid(player)) {
                sendMessageToEntity(player, chopId,
                                    Drovel::Message(Drovel::MessageType::Plain, this,
                                                    Vesk::Math::Vector3(position.x, position.y, 0)));
            }
        }
        // With 15 seconds for the whole, an update of 0.1 seconds adds 1/150.
        progress += dt / choppingSeconds;
        if (progress >= 1.0f - fellingTolerance) {
            // Snaps to exactly 1, because draw() fells the tree only at 1 or more and would
            // otherwise wait for another step.
            progress = 1.0f;
        }
        progressBar.setCurrent(std::max(progress, shownProgress));
        progressBar.update();
    }
}

} // namespace LUM
