#pragma once
// A felled tree's log. It tips over to the right ever faster and then lies at its final place; a right
// click trims it (the crown and branches fade away over 2.55 s), a left click from within 180 pixels ties
// it to the local player, and a trimmed, tied log is dragged so that it never trails more than 250 pixels
// behind the rope's end. A right click on a tied log unties it.
// While the server has the world channel open, trimming, tying and untying go to it, named by the tree
// the log fell from, and the server's state of the log stands over this client's: trimmed and stripped
// or not, lying where it says, or on another player's rope, pulled after that character as it is drawn
// here by the same rule as the local player's rope.

#include "engine/Vector2.hpp"
#include "runtime/Component.hpp"
#include "runtime/Types.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <optional>

namespace sf {
class RectangleShape;
class RenderTarget;
} // namespace sf

namespace LUM {

class Woody final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Game.Woody";
    // The angle once the fall has been completed; it keeps growing from there.
    static constexpr float settledAngle = 1337.0f;
    static constexpr float tieReach = 180.0f;
    static constexpr float ropeLength = 250.0f;
    // Local; payload unsigned int: the tree this log fell from, which names it on the network.
    static constexpr const char* treeMessage = "LUM.Woody.SetTree";

    Woody();
    ~Woody() override;

    // Loads the pictures every log shares, which the first log would otherwise load: start-up does it,
    // so that a player joining a world of felled trees does not wait for it.
    static void loadPictures();

    void onAttached() override;

    void setPosition(const Vesk::Math::Vector2& place);

    [[nodiscard]] const Vesk::Math::Vector2& getPosition() const { return position; }
    [[nodiscard]] const sf::FloatRect& getBounds() const { return bounds; }
    [[nodiscard]] float getAngle() const { return angle; }
    [[nodiscard]] int getAlpha() const { return alpha; }
    [[nodiscard]] bool isTied() const { return tied; }
    [[nodiscard]] bool isTrimmed() const { return trimmed; }
    [[nodiscard]] bool isDebranched() const { return debranched; }
    [[nodiscard]] bool isSettled() const { return settled; }
    // Another player's character whose rope holds this log, 0 for none.
    [[nodiscard]] Drovel::EntityId getDragger() const { return dragger; }
    // Length of the rope as last drawn: 0 while it is not stretched to a player.
    [[nodiscard]] float getRopeLength() const { return ropeShown; }

private:
    void update(Drovel::Message& message);
    void click(Drovel::Message& message);
    // Drawing, in this order: the rope (pulling the log to within its length of the player), the
    // log's pose in its fall (settling it at the end), then the pictures.
    void draw(Drovel::Message& message);
    sf::RectangleShape pullRope();
    // Where the character holding the rope stands as drawn: the local player when tied here, or the
    // other player's character; none while nobody holds it.
    [[nodiscard]] std::optional<Vesk::Math::Vector2> ropeHolder();
    void applyServerState(Drovel::Message& message);
    void tell(std::uint8_t kind) const;
    void poseFall();
    void paint(sf::RenderTarget& target, const sf::RectangleShape& rope) const;
    // The turn of this log's pictures: the fall angle, then lying flat.
    [[nodiscard]] float getRotation() const;

    Vesk::Math::Vector2 position;
    sf::FloatRect bounds;
    float angle = 0.0f;
    int alpha = 255;
    bool drawPending = true;
    bool tied = false;
    bool trimmed = false;
    bool debranched = false;

    // The fade runs on this exact value; `alpha` is its whole part, so truncation cannot speed it up.
    float fade = 255.0f;
    bool settled = false;
    float ropeShown = 0.0f;
    Drovel::EntityId tree = 0;
    Drovel::EntityId dragger = 0;
    Drovel::NameId drawId = 0;
    Drovel::NameId positionId = 0;
    Drovel::NameId playerPositionId = 0;
};

} // namespace LUM
