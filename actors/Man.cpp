/*
 * Drives a character from messages: its name, its body and chunk as they come and go, updates,
 * draws and, for the local player, keyboard events. The first Man attached becomes the local
 * player, and it alone fetches the key binds, which are static state shared by all. update() waits
 * for those binds; for the local player it turns keys into speed, follows the ground and sends
 * movement, and for any character with a body it sets draw order, animation and footsteps. Other
 * players are shown from remoteMotion once it has started, and from the body until then.
 */
#include "actors/Man.hpp"

#include "actors/ActorSounds.hpp"
#include "actors/ManMotion.hpp"
#include "actors/ManOverlay.hpp"
#include "engine/Engine.hpp"
#include "engine/Input.hpp"
#include "engine/InputManager.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/Spritesheet.hpp"
#include "engine/WordFilter.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/channels/ConsoleText.hpp"
#include "runtime/Message.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"
#include "world/PolygonCollisionShape.hpp"

#include <SFML/Window/Event.hpp>
#include <algorithm>
#include <boost/any.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace LUM {

Drovel::EntityId Man::localPlayer = 0;
std::vector<Man*> Man::characters;
bool Man::bindsLoaded = false;
Vesk::Input* Man::up = nullptr;
Vesk::Input* Man::down = nullptr;
Vesk::Input* Man::left = nullptr;
Vesk::Input* Man::right = nullptr;
Vesk::Input* Man::run = nullptr;
Vesk::Input* Man::jump = nullptr;
int Man::lastBiome = Desert;
int Man::sendCounter = 0;
bool Man::firstEventSeen = false;
bool Man::chatOpen = false;
sf::String Man::chatText;

namespace {

// The draw order follows y; a position that is not a number or lies beyond
// any map must not overflow the conversion.
int drawPriority(float y) {
    if (std::isnan(y)) {
        return 0;
    }
    const float lowest = static_cast<float>(std::numeric_limits<int>::min());
    // The largest int rounds up to 2147483648 as a float, which no int can hold; 127 less is
    // 2147483520, which a float holds exactly.
    const float highest = static_cast<float>(std::numeric_limits<int>::max() - 127);
    return static_cast<int>(std::clamp(y, lowest, highest));
}

Vesk::Engine* currentEngine() {
    return Vesk::Engine::getSingleton();
}

Network::Client* networkClient() {
    Vesk::Engine* engine = currentEngine();
    return engine ? engine->getService<Network::Client>() : nullptr;
}

} // namespace

Man::Man() : Drovel::Component(componentName), name("Local Player") {
    look = ManLook::forName(name);
    // The frames are drawn from the character atlas, not from the animation's own picture.
    if (!animation.loadFromFile(animationFile, Vesk::Animation::Picture::SizeOnly)) {
        throw std::runtime_error("Oh god why?");
    }
    takeAtlas();
}

Man::~Man() {
    // The list holds bare pointers, and the overlay may know this character too, so both must drop
    // it before it is gone.
    characters.erase(std::remove(characters.begin(), characters.end(), this), characters.end());
    if (ManOverlay* overlay = ManOverlay::get()) {
        overlay->forget(this);
    }
}

bool Man::isLocal() const {
    // An owner of 0 means not attached and a localPlayer of 0 means none yet, so without the first
    // test an unattached Man could count as local.
    return owner != 0 && owner == localPlayer;
}

// The list of characters is left as it is, since each Man takes itself out of it in its
// destructor. The binds are cleared along with bindsLoaded, which is what guards their use.
void Man::resetSharedState() {
    localPlayer = 0;
    bindsLoaded = false;
    up = down = left = right = run = jump = nullptr;
    lastBiome = Desert;
    sendCounter = 0;
    firstEventSeen = false;
    chatOpen = false;
    chatText.clear();
}

void Man::onAttached() {
    // Must come before the tests below: with none chosen, a Man owned by entity 7 makes 7 the
    // local player and then passes both.
    if (localPlayer == 0) {
        localPlayer = owner;
    }
    characters.push_back(this);
    if (owner == localPlayer) {
        requestLocalPlayerMessages();
    }
    requestCharacterMessages();
    requestPartners();
    if (owner == localPlayer) {
        fetchBinds();
        // One overlay serves all characters, so a second is not attached while one exists.
        if (ManOverlay::get() == nullptr) {
            attachComponent(new ManOverlay());
        }
    }
    requestMessage(
        "Man.SetName", [this](Drovel::Message& m) { onSetName(m); }, true);
    requestMessage(
        "LUM.Man.Chop", [this](Drovel::Message& m) { onChop(m); }, true);
    requestMessage(
        "LUM.Man.ChopEnd", [this](Drovel::Message& m) { onChopEnd(m); }, true);
}

void Man::requestLocalPlayerMessages() {
    requestMessage(
        "LUM.Game.Man.GetPosition",
        [this](Drovel::Message& m) {
            if (physical) {
                m.handle(static_cast<Vesk::Math::Vector2>(physical->getPosition()));
            }
        },
        false);
    requestMessage(
        "Man.GetLocalPlayer", [](Drovel::Message& m) { m.handle(0); }, false);
    requestMessage(
        "LUM.Game.Event", [this](Drovel::Message& m) { onEvent(m); }, false);
}

void Man::requestCharacterMessages() {
    requestMessage(
        "Man.GetName",
        [this](Drovel::Message& m) {
            // Every attached character hears this question; only one whose number matches answers,
            // so an unknown number gets no answer here.
            if (boost::any_cast<unsigned int>(m.payload) == playerId) {
                m.handle(name);
            }
        },
        false);
    requestMessage(
        "LUM.Game.Update", [this](Drovel::Message& m) { update(boost::any_cast<float>(m.payload)); }, false);
    requestMessage(
        GameMessages::draw.name,
        [this](Drovel::Message& m) {
            const DrawPayload& frame = Drovel::payloadOf(GameMessages::draw, m);
            if (frame.first) {
                draw(*frame.first, frame.third);
            }
        },
        false);
    requestMessage(
        "ChatMessage",
        [](Drovel::Message& m) {
            if (chatOpen) {
                m.handle(chatText);
            }
        },
        false);
}

void Man::requestPartners() {
    requestComponent(
        "LUM.Game.Chunk", [this](Drovel::Message& m) { onChunk(m); }, false);
    requestComponent(
        "LUM.Physical", [this](Drovel::Message& m) { onPhysical(m); }, true);
    // Belongs to the draw request made in requestCharacterMessages(); update() uses this id to
    // move the character in the draw order.
    drawRequest = getMessageId(GameMessages::draw.name);
}

// The binds are shared by every Man; only the local player's attachment loads them, and only from a
// running engine with an input service.
void Man::fetchBinds() {
    const Drovel::Message reply = askGlobal("Vesk.Get.Engine");
    if (!reply.handled) {
        return;
    }
    auto* const* engine = boost::any_cast<Vesk::Engine*>(&reply.payload);
    if (!engine || !*engine) {
        return;
    }
    auto* input = (*engine)->getService<Vesk::InputManager>();
    if (!input) {
        return;
    }
    up = &input->getBind("Up");
    down = &input->getBind("Down");
    left = &input->getBind("Left");
    right = &input->getBind("Right");
    run = &input->getBind("Run");
    jump = &input->getBind("Jump");
    // Set last, after all six pointers, because the steering code reads the binds without a null
    // test once this is true.
    bindsLoaded = true;
}

void Man::onChunk(Drovel::Message& message) {
    if (message.type == Drovel::MessageType::ComponentAdded) {
        if (auto* found = dynamic_cast<Chunk*>(message.sender)) {
            chunk = found;
        }
    } else if (message.type == Drovel::MessageType::ComponentRemoved && message.sender == chunk) {
        // Only the chunk in use is dropped; the removal of another one changes nothing.
        chunk = nullptr;
    }
}

void Man::onPhysical(Drovel::Message& message) {
    if (message.type == Drovel::MessageType::ComponentRemoved) {
        if (message.sender == physical) {
            physical = nullptr;
        }
        return;
    }
    if (message.type != Drovel::MessageType::ComponentAdded) {
        return;
    }
    auto* found = dynamic_cast<Physical*>(message.sender);
    if (!found) {
        return;
    }
    physical = found;
    // A 140 x 70 body with its corners cut, about the feet.
    physical->setShape(createOctagonShape(Vesk::Math::Vector2(140, 70), 25));
    physical->setPosition(Vesk::Math::Vector3(startCoordinate, startCoordinate, 0));
}

void Man::onSetName(Drovel::Message& message) {
    const auto& [number, newName] =
        boost::any_cast<const std::tuple<unsigned int, sf::String>&>(message.payload);
    playerId = number;
    name = newName;
    // The full name is kept for Man.GetName and for the look, while only the label is filtered, so
    // filtering does not change how a character looks.
    label = newName;
    filterWords(label);
    look = ManLook::forName(name);
    if (isLocal()) {
        placeAtSpawn();
    }
}

void Man::onEvent(Drovel::Message& message) {
    // The first event after start-up can be the key that launched the game.
    if (!firstEventSeen) {
        firstEventSeen = true;
        return;
    }
    const auto& event = boost::any_cast<const sf::Event&>(message.payload);
    if (event.type == sf::Event::KeyReleased && event.key.code == sf::Keyboard::Return) {
        // The same key opens the line and sends it; an empty line just closes.
        chatOpen = !chatOpen;
        Vesk::Engine* engine = currentEngine();
        auto* input = engine ? engine->getService<Vesk::InputManager>() : nullptr;
        if (chatOpen) {
            // Typed letters must not steer the character.
            if (input) {
                input->disable(true);
            }
        } else {
            if (input) {
                input->enable();
            }
            if (!chatText.isEmpty()) {
                sendChatLine();
            }
        }
        message.handle(true);
        return;
    }
    // Esc puts the line away unsent.
    if (chatOpen && event.type == sf::Event::KeyPressed && event.key.code == sf::Keyboard::Escape) {
        chatOpen = false;
        chatText.clear();
        Vesk::Engine* engine = currentEngine();
        if (auto* input = engine ? engine->getService<Vesk::InputManager>() : nullptr) {
            input->enable();
        }
        message.handle(true);
        return;
    }
    // M mutes the music and the effects; while a line is typed it is just a letter.
    if (!chatOpen && event.type == sf::Event::KeyReleased && event.key.code == sf::Keyboard::M) {
        if (Vesk::Engine* engine = currentEngine()) {
            engine->setMuted(!engine->isMuted());
            if (ManOverlay* overlay = ManOverlay::get()) {
                overlay->showSoundNotice(engine->isMuted());
            }
        }
        // Unlike Return and Esc, this key is not marked as handled.
        return;
    }
    if (chatOpen && event.type == sf::Event::TextEntered) {
        const sf::Uint32 code = event.text.unicode;
        // Control characters never belong in a chat line; backspace is handled on its own.
        if (!Network::Channels::isControlCharacter(code)) {
            chatText += code;
        } else if (code == 8 && !chatText.isEmpty()) {
            chatText.erase(chatText.getSize() - 1);
        }
    }
}

void Man::sendChatLine() {
    // The server hears the line before anyone here shows it.
    if (Network::Client* client = networkClient()) {
        client->send(Network::Messages::chatLine(chatText));
    }
    sendGlobalMessage("LUM.Chat.Message", std::make_tuple(0u, chatText));
    // Cleared last, since both messages above are made from it.
    chatText.clear();
}

Vesk::Math::Vector3 Man::getPosition() const {
    return physical ? physical->getPosition() : Vesk::Math::Vector3();
}

Vesk::Math::Vector3 Man::getSpeed() const {
    return physical ? physical->getSpeed() : Vesk::Math::Vector3();
}

Vesk::Math::Vector3 Man::getDrawnPosition() const {
    return !isLocal() && remoteMotion.isStarted() ? remoteMotion.getPosition() : getPosition();
}

void Man::update(float dt) {
    Vesk::Profiling::Block block("Man::update()");
    // Called before the tests below, so remoteMotion is told of every update, even without binds
    // or a body.
    remoteMotion.stepped();
    if (!bindsLoaded) {
        return;
    }
    // Comes first, so that the local speed set here is what the animation and the footsteps below
    // read in the same frame.
    if (isLocal()) {
        updateLocal(dt);
    }
    if (!physical) {
        return;
    }
    changeRequestPriority(drawRequest, drawPriority(physical->getPosition().y));
    chooseAnimation(dt);
    stepSounds(dt);
}

void Man::stepSounds(float dt) {
    const bool local = isLocal();
    const Vesk::Math::Vector3 at = local ? physical->getPosition() : getDrawnPosition();
    const Vesk::Math::Vector2 speed =
        !local && remoteMotion.isStarted() ? remoteMotion.getSpeed() : physical->getSpeed();
    const float pace = speed.getLength();
    if (pace < strideSpeed || !chunk) {
        // With nothing left of the stride, the first step sounds as soon as walking starts again.
        strideLeft = 0.0f;
        return;
    }
    const ManMotion::Tile tile = ManMotion::tileOf(at.x, at.y);
    if (ManMotion::isOutside(tile, chunk->getWidth(), chunk->getHeight())) {
        return;
    }
    const unsigned biome = chunk->getBiome(tile.x, tile.y);
    // Off the ground (a jump, or another player's reported height) there is nothing to step on.
    const bool onFloor = local ? grounded : at.z <= ManMotion::floorHeight(biome) + 1.0f;
    // Counts down the distance walked: a pace of 300 for a dt of 0.02 takes off 6. In the air the
    // count keeps falling but no step plays, so landing at a walk sounds at once if the stride has
    // run out.
    strideLeft -= pace * dt;
    if (strideLeft > 0.0f || !onFloor) {
        return;
    }
    strideLeft = strideLength;
    if (const char* step = ActorSounds::stepSoundFor(biome)) {
        ActorSounds::play(step, at);
    }
}

void Man::updateLocal(float dt) {
    if (!physical) {
        return;
    }
    // Both are copies: the speed goes back through setSpeed() at the end, and a changed height
    // only through setPosition() in updateHeight().
    Vesk::Math::Vector3 p = physical->getPosition();
    Vesk::Math::Vector3 v = physical->getSpeed();
    // Every effect is heard from where the local player stands.
    ActorSounds::setListener(p);
    const float maxSpeed = ManMotion::topSpeed(run->getValue());
    ManMotion::Tile tile = ManMotion::tileOf(p.x, p.y);

    // The ground comes before the height, because followGround() clears grounded on a new biome
    // and updateHeight() acts on that in the same frame.
    const float floor = followGround(tile, p.z);
    updateHeight(p, v, floor, dt);
    steerOnMap(v, tile, maxSpeed, dt);
    physical->setSpeed(v);

    // Counts 1, 2, 3 and sends on the third, so movement goes out once every three updates.
    if (++sendCounter > 2) {
        sendMovement(p, v);
        sendCounter = 0;
    }
}

float Man::followGround(const ManMotion::Tile& tile, float z) {
    // Without a chunk the floor is 0, and the music, the submerged state and lastBiome stay as
    // they are.
    if (!chunk) {
        return 0.0f;
    }
    const unsigned biome = chunk->getBiome(tile.x, tile.y);
    // Needs the old lastBiome, so it must run before lastBiome is overwritten below.
    if (const char* track = ManMotion::musicFor(biome, static_cast<unsigned>(lastBiome))) {
        sendGlobalMessage("Vesk.Music.Play", std::make_tuple(std::string(track), 0.75f, true));
    }
    submerged = ManMotion::isSubmerged(submerged, biome, z);
    // A new ground has a floor of its own: fall (or rise) onto it.
    if (static_cast<int>(biome) != lastBiome) {
        grounded = false;
    }
    lastBiome = static_cast<int>(biome);
    return ManMotion::floorHeight(biome);
}

void Man::updateHeight(Vesk::Math::Vector3& p, Vesk::Math::Vector3& v, float floor, float dt) {
    if (!grounded) {
        v.z = ManMotion::fall(v.z, dt);
        // From a floor of -20 onto one at 0 this is true at once and lifts the character to 0;
        // from 0 down to -20 it stays false until the fall reaches or passes -20, and the
        // character is then set on the floor exactly.
        if (floor >= p.z) {
            grounded = true;
            p.z = floor;
            v.z = 0;
            physical->setPosition(p);
        }
    }
    // Tested after the landing, so a jump key still held takes off again in the frame that touches
    // down; in the air the key does nothing.
    if (grounded && jump->getValue() > 0.5f) {
        v.z = ManMotion::jumpSpeed;
        grounded = false;
        ActorSounds::play(AssetFiles::jumpSound, p);
    }
}

void Man::steerOnMap(Vesk::Math::Vector3& v, ManMotion::Tile tile, float maxSpeed, float dt) {
    using namespace ManMotion;
    const Vesk::Math::Vector2 wanted =
        wantedDirection(up->getValue(), down->getValue(), left->getValue(), right->getValue(), maxSpeed);
    // Only x and y are steered; v.z belongs to updateHeight() and passes through untouched.
    Vesk::Math::Vector2 planar = ManMotion::steer({v.x, v.y}, wanted, dt, maxSpeed);

    if (chunk) {
        const unsigned width = chunk->getWidth();
        const unsigned height = chunk->getHeight();
        if (isOutside(tile, width, height)) {
            // Brings a body that has left the map back to a tile inside it, at height 0. The local
            // tile follows, so that blockAtEdges() judges the new place; when no tile is found the
            // body stays where it is.
            if (const auto inside = findInsideTile(tile, width, height)) {
                tile = *inside;
                physical->setPosition(Vesk::Math::Vector3(static_cast<float>(tile.x) * tileSize,
                                                          static_cast<float>(tile.y) * tileSize, 0));
            }
        }
        planar = blockAtEdges(planar, tile, width, height);
    }
    v.x = planar.x;
    v.y = planar.y;
}

void Man::sendMovement(const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed) {
    if (Network::Client* client = networkClient()) {
        client->send(Network::Messages::playerMove(position, speed));
    }
}

void Man::chooseAnimation(float dt) {
    // Another player walks as it is drawn, not as its body is corrected.
    const Vesk::Math::Vector2 speed =
        !isLocal() && remoteMotion.isStarted() ? remoteMotion.getSpeed() : physical->getSpeed();
    animationName = ManMotion::chooseAnimation(speed);
    // A swing shows only while the character stands; when it moves, the animation chosen from its
    // speed is played instead, even if swinging is still set.
    if (swinging && animationName == "Idle") {
        chooseSwing(dt);
        return;
    }
    // An empty name leaves the animation at the frame it had.
    if (!animationName.empty()) {
        animation.update(animationName, ManMotion::animationTime(speed, dt));
    }
}

} // namespace LUM
