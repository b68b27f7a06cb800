#pragma once
// A standing tree. A left click starts chopping while the local player stays within 300 pixels; after
// 15 seconds of chopping the tree falls at its next draw, leaves a stump and a fallen log ("LUM.Woody")
// and tells the server, which fells it on every other client with "#REKT". A right click strips its
// branches. It takes part in the update message only while it is on screen.
// With the world channel open it also tells the server when its chopping starts and stops and when its
// branches are stripped, shows another player chopping it (axe, and a ring that runs on by itself),
// takes the server's word on whether it stands, and hands its log the server's state of it, keeping
// that state until the log exists.
//
// While it is chopped it tells the local player's character to swing at it ("LUM.Man.Chop" with each
// stroke, "LUM.Man.ChopEnd" when the chopping stops). Its crown fades to a third while it hides the
// local player's character, and comes back when the character steps out.

#include "engine/RadialProgressBar.hpp"
#include "engine/Spritesheet.hpp"
#include "engine/Vector2.hpp"
#include "network/channels/World.hpp"
#include "runtime/Component.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <optional>

namespace sf {
class RenderTarget;
class Sprite;
} // namespace sf

namespace LUM {

class Tree final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Game.Tree";
    // Seconds of chopping in reach that fell a tree.
    static constexpr float choppingSeconds = 15.0f;
    // The local player must stay within this distance for the chopping to go on.
    static constexpr float reach = 300.0f;
    // An axe stroke is heard this often while the chopping goes on.
    static constexpr float strokeSeconds = 0.75f;
    // The crown's opacity over the local player's character, and the seconds a full fade takes.
    static constexpr float fadedCrown = 1.0f / 3.0f;
    static constexpr float fadeSeconds = 0.15f;

    Tree();
    ~Tree() override;

    void onAttached() override;

    // The foot of the tree; also orders its draw (by y) and its click (lower trees first).
    void setPosition(const Vesk::Math::Vector2& foot);

    [[nodiscard]] bool isChopping() const { return chopping; }
    [[nodiscard]] bool isFelled() const { return felled; }
    [[nodiscard]] bool isDebranched() const { return debranched; }
    [[nodiscard]] bool isUpdateRegistered() const { return updateRegistered; }
    [[nodiscard]] float getProgress() const { return progress; }
    // Another player's chopping as shown here, and that player's character (0: nobody else chops).
    [[nodiscard]] float getShownProgress() const { return shownProgress; }
    [[nodiscard]] Drovel::EntityId getChopper() const { return chopper; }
    // The log this tree left, 0 while it stands.
    [[nodiscard]] Drovel::EntityId getLog() const { return log; }
    [[nodiscard]] const Vesk::RadialProgressBar& getProgressBar() const { return progressBar; }
    [[nodiscard]] const sf::FloatRect& getBounds() const { return bounds; }
    // The trunk picture for the current progress, which wears down in three stages.
    [[nodiscard]] sf::IntRect getTrunkRect() const;
    // Whether the crown stands over the local player's character, and its opacity (0 to 1) now.
    [[nodiscard]] bool isCovering() const { return covering; }
    [[nodiscard]] float getCrownOpacity() const { return crownOpacity; }
    // Whether a character whose feet stand at `feet` is hidden behind this tree's crown.
    [[nodiscard]] bool covers(const Vesk::Math::Vector2& feet) const;

private:
    void draw(Drovel::Message& message);
    // The stump, or the standing tree with its progress and axe icons while it is being chopped.
    void paint(sf::RenderTarget& target, sf::Sprite& sprite) const;
    void click(Drovel::Message& message);
    void update(Drovel::Message& message);
    void rekt(Drovel::Message& message);
    void fall();
    // Stops the chopping here and the local player's swing.
    void stopChopping();
    void fadeCrown(float seconds);
    void announceFall() const;
    // Creates the log and hands it a state the server sent before it existed.
    void createLog();
    void onChopping(Drovel::Message& message);
    void onTreeState(Drovel::Message& message);
    void onLogState(Drovel::Message& message);
    // The server refused the felling: the stump and the log go, the chopping starts over.
    void standUp();
    void setChopper(Drovel::EntityId character);
    void forwardLog(const Network::Channels::World::LogNotice& notice);

    bool updateRegistered = false;
    bool chopping = false;
    // Whether the server was last told that this client chops the tree.
    bool choppingAnnounced = false;
    Drovel::EntityId woody = 0;
    Vesk::RadialProgressBar progressBar;
    float strokeLeft = 0.0f;
    Vesk::Spritesheet* sheet;
    sf::Texture* shadow;
    sf::Texture* axe;
    Vesk::Math::Vector2 position;
    sf::FloatRect bounds;
    float progress = 0.0f;
    bool felled = false;
    bool debranched = false;
    Drovel::EntityId log = 0;
    Drovel::EntityId chopper = 0;
    float shownProgress = 0.0f;
    std::optional<Network::Channels::World::LogNotice> pendingLog;
    bool covering = false;
    float crownOpacity = 1.0f;

    Drovel::NameId drawId = 0;
    Drovel::NameId clickId = 0;
    Drovel::NameId playerPositionId = 0;
    Drovel::NameId woodyPositionId = 0;
    Drovel::NameId debranchedId = 0;
    Drovel::NameId chopId = 0;
    Drovel::NameId chopEndId = 0;
};

} // namespace LUM
