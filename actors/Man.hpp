#pragma once
// A player character. The first Man ever attached makes its entity the local
// player: only that one reads the input binds, runs its own walking, running,
// jumping and sinking, stays on the map, switches the music by biome, types
// chat lines and sends its movement to the server. Every Man, local or
// remote, picks its walk animation from its speed, keeps its draw order in
// step with its y, and draws a shadow, its body and hair, and (for other
// players) a name label with rude words masked.
//
// A partner that is missing (no Physical on the entity, no world chunk, no
// engine, no network client) only skips the work that needs it; a partner
// that is removed is forgotten.
//
// Each character wears the look its name gives it (ManLook). The local player
// starts on a grass tile near the start tile chosen by its name, so that new
// players do not stand on one point; its first movement tells the others.
//
// Swinging an axe, driven by two local messages to a character's entity (the
// trees send them to the local player, and a network handler can send them to
// another player's character without knowing this class):
//   "LUM.Man.Chop"    payload Vesk::Math::Vector3, the foot of the tree being
//                     chopped: the character faces it and swings while it
//                     stands still, one stroke every 0.75 s beginning with a
//                     stroke at once; a repeated message for the same tree
//                     keeps the swing's rhythm. Another player's strokes are
//                     heard (the local player's are the tree's own).
//   "LUM.Man.ChopEnd" payload empty (any): the swinging stops.

#include "actors/CharacterAtlas.hpp"
#include "actors/ManLook.hpp"
#include "actors/NameLabel.hpp"
#include "actors/RemoteMotion.hpp"
#include "engine/Animation.hpp"
#include "engine/Vector3.hpp"
#include "runtime/Component.hpp"
#include "runtime/Types.hpp"
#include "world/AssetFiles.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Vertex.hpp>
#include <SFML/System/String.hpp>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sf {
class RenderTarget;
class Texture;
class VertexArray;
} // namespace sf

namespace Vesk {
class Input;
class InputManager;
} // namespace Vesk

namespace LUM {

class Chunk;
class Physical;

struct Tile;
namespace ManMotion {
using LUM::Tile;
}

class Man final : public Drovel::Component {
public:
    static constexpr const char* componentName = "LUM.Game.Man";
    static constexpr const char* animationFile = AssetFiles::manAnimation;
    static constexpr float startCoordinate = 11520.0f;

    // Throws std::runtime_error("Oh god why?") when "man.anim" cannot be loaded.
    Man();
    ~Man() override;

    void onAttached() override;

    // Payload: float time step.
    void update(float dt);
    // Draws the character `seconds` after the last frame: the local player where its body is, another
    // player at its smoothed place.
    void draw(sf::RenderTarget& target, float seconds = 0.0f);

    // Copies of the Physical's; zero while the Man has none.
    [[nodiscard]] Vesk::Math::Vector3 getPosition() const;
    [[nodiscard]] Vesk::Math::Vector3 getSpeed() const;
    // Where the character was last drawn; the body's position until then.
    [[nodiscard]] Vesk::Math::Vector3 getDrawnPosition() const;

    [[nodiscard]] bool isLocal() const;
    [[nodiscard]] const std::string& getAnimationName() const { return animationName; }
    [[nodiscard]] const sf::String& getName() const { return name; }
    [[nodiscard]] const sf::String& getLabel() const { return label; }
    [[nodiscard]] std::uint32_t getPlayerId() const { return playerId; }
    [[nodiscard]] bool isSubmerged() const { return submerged; }
    [[nodiscard]] bool isGrounded() const { return grounded; }
    [[nodiscard]] bool isSwinging() const { return swinging; }
    [[nodiscard]] const ManLook& getLook() const { return look; }
    [[nodiscard]] Physical* getPhysical() const { return physical; }

    // What the last draw drew of the character itself, label aside: quads of the atlas texture (null
    // before the first draw).
    [[nodiscard]] const sf::Vertex* getDrawnQuads(std::size_t& count) const {
        count = quadCount;
        return quads.data();
    }
    [[nodiscard]] const sf::Texture* getAtlasTexture() const {
        return atlas ? &atlas->getTexture() : nullptr;
    }

    [[nodiscard]] static Drovel::EntityId getLocalPlayer() { return localPlayer; }
    // Every character attached now, local and remote, in the order they came.
    [[nodiscard]] static const std::vector<Man*>& getCharacters() { return characters; }
    // The name label where the character was last drawn (for another player's character), added to
    // a batch of labels drawn from the label page (NameLabel::appendTo).
    void addNameLabel(sf::VertexArray& batch);
    [[nodiscard]] static bool isChatOpen() { return chatOpen; }
    [[nodiscard]] static const sf::String& getChatText() { return chatText; }
    // Forgets the local player, the binds and the chat line, as for a new
    // session in the same process.
    static void resetSharedState();

private:
    void onEvent(Drovel::Message& message);
    void onChunk(Drovel::Message& message);
    void onPhysical(Drovel::Message& message);
    void onSetName(Drovel::Message& message);
    void onChop(Drovel::Message& message);
    void onChopEnd(Drovel::Message& message);
    // The local player's first place: a grass tile near the start picked by its name.
    void placeAtSpawn();
    // The swing replaces standing still while a tree is being chopped; another player's strokes
    // are heard as the blade lands.
    void chooseSwing(float dt);
    void requestLocalPlayerMessages();
    void requestCharacterMessages();
    void requestPartners();
    void fetchBinds();
    void updateLocal(float dt);
    // The local player's steps, in this order: the ground underfoot (music, sinking; returns its
    // floor), falling onto that floor and jumping, then steering within the map.
    float followGround(const ManMotion::Tile& tile, float z);
    void updateHeight(Vesk::Math::Vector3& p, Vesk::Math::Vector3& v, float floor, float dt);
    void steerOnMap(Vesk::Math::Vector3& v, ManMotion::Tile tile, float maxSpeed, float dt);
    void chooseAnimation(float dt);
    // A footstep for the ground underfoot at every stride, for every character that walks.
    void stepSounds(float dt);
    void sendMovement(const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed);
    void sendChatLine();
    void drawLabel(sf::RenderTarget& target, float x, float y, float z);

    Drovel::NameId drawRequest = 0;
    Physical* physical = nullptr;
    RemoteMotion remoteMotion;
    // The distance still to walk before the next footstep.
    float strideLeft = 0.0f;
    static constexpr float strideLength = 95.0f;
    // Slower than this a character shuffles (or coasts) without a sound.
    static constexpr float strideSpeed = 60.0f;
    Vesk::Animation animation;
    std::string animationName = "Idle";
    // The player's name. It hides Drovel::Component::name, the registered kind
    // ("LUM.Game.Man"), which stays reachable through a Component pointer.
    sf::String name;
    sf::String label;
    NameLabel nameLabel;
    std::uint32_t playerId = 0;
    bool submerged = false;
    bool grounded = true;
    bool swinging = false;
    // The foot of the tree being chopped.
    Vesk::Math::Vector3 chopTarget;
    ManLook look;
    bool placed = false;
    // Every picture of a character cut to its painted frames in one texture, shared by every character.
    std::shared_ptr<const CharacterAtlas> atlas;
    void takeAtlas();
    void addBody(sf::Vector2f ground, float z);
    void addPiece(CharacterAtlas::Layer layer, const sf::IntRect& frame, sf::Vector2f at, sf::Color colour,
                  sf::Vector2f scale, int visibleRows);
    // This frame's quads, kept to draw every layer at once without allocating.
    std::array<sf::Vertex, 24> quads;
    std::size_t quadCount = 0;
    // The hair frame last drawn, kept for an animation the hair sheet has no frame for.
    sf::IntRect hairFrame;
    bool hairMirrored = false;
    Chunk* chunk = nullptr;

    Vesk::Math::Vector3 drawnAt;

    static Drovel::EntityId localPlayer;
    static std::vector<Man*> characters;
    static bool bindsLoaded;
    static Vesk::Input* up;
    static Vesk::Input* down;
    static Vesk::Input* left;
    static Vesk::Input* right;
    static Vesk::Input* run;
    static Vesk::Input* jump;
    static int lastBiome;
    static int sendCounter;
    static bool firstEventSeen;
    static bool chatOpen;
    static sf::String chatText;
};

} // namespace LUM
