#pragma once
// A snake wandering the world: it rests and crawls in turns of 1 to 7 seconds; crawling, it moves at
// 48 pixels per second, turns by a random angle after every 50 to 249 pixels, animates a four-step
// crawl cycle, sinks into water (15) and sand (5), and is put back onto the map when it leaves it.
// It moves on screen or off, draws only when on screen, and hisses now and then when the local player
// comes near.

#include "engine/Spritesheet.hpp"
#include "engine/Vector2.hpp"
#include "runtime/Component.hpp"

#include <cstdint>

namespace LUM {

class Chunk;
class Physical;

class Snake final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Game.Snake";
    static constexpr float crawlSpeed = 48.0f;
    // Seconds between two steps of the crawl cycle.
    static constexpr float stepSeconds = 0.5f;
    // A snake within this distance of the local player hisses, at most once in `hissQuietSeconds`.
    static constexpr float hissDistance = 300.0f;
    static constexpr float hissCheckSeconds = 0.5f;
    static constexpr float hissQuietSeconds = 6.0f;

    // Which picture a direction shows.
    struct Facing {
        bool horizontal;
        std::uint8_t column;
        bool operator==(const Facing&) const = default;
    };
    // direction in degrees within [0, 360); 0 is +x, 90 is down the screen.
    [[nodiscard]] static Facing facingFor(float direction);
    // One step of the crawl cycle 1 -> 2 -> 3 -> 4 -> 1: the frame row alternates, and a vertical crawl
    // shows its picture flipped during step 4.
    static void advanceCrawl(std::uint8_t& phase, std::uint8_t& frameRow, bool& mirrored, bool horizontal);
    // How far a biome lets a snake sink: 0, -5 (sand) or -15 (water).
    [[nodiscard]] static int floorFor(unsigned biome);

    Snake();
    ~Snake() override;

    void onAttached() override;

    [[nodiscard]] std::uint8_t getPhase() const { return phase; }
    [[nodiscard]] std::uint8_t getFrameRow() const { return frameRow; }
    [[nodiscard]] std::uint8_t getColumn() const { return column; }
    [[nodiscard]] bool isHorizontal() const { return horizontal; }
    [[nodiscard]] bool isMirrored() const { return mirrored; }
    [[nodiscard]] int getFloor() const { return floor; }
    [[nodiscard]] float getDirection() const { return direction; }
    [[nodiscard]] float getStateTimer() const { return stateTimer; }
    [[nodiscard]] float getTurnDistance() const { return turnDistance; }
    [[nodiscard]] Physical* getPhysical() const { return physical; }

private:
    void update(Drovel::Message& message);
    void draw(Drovel::Message& message);
    void physicalChanged(Drovel::Message& message);
    void chunkChanged(Drovel::Message& message);
    void pickCourse();
    void hissIfNear(const Vesk::Math::Vector2& at, float dt);

    Drovel::NameId drawRequest = 0;
    int floor = 0;
    float direction = 0.0f;
    float turnDistance = 0.0f;
    float stateTimer;
    std::uint8_t phase = 0;
    std::uint8_t column = 0;
    std::uint8_t frameRow = 0;
    bool horizontal = false;
    float frameTimer = 0.6f;
    bool mirrored = false;
    Vesk::Spritesheet* horizontalSheet;
    Vesk::Spritesheet* verticalSheet;
    Physical* physical = nullptr;
    Chunk* chunk = nullptr;

    Drovel::NameId positionId = 0;
    Drovel::NameId playerPositionId = 0;
    float hissLeft = 0.0f;
};

} // namespace LUM
