#pragma once
// The recent chat lines, newest first, and the clock that ages them away.
// Only the oldest line ever fades: 20 s after the clock was last reset it
// goes, fading over its last 2 s. While more than five lines wait, the next
// one gets only 1 s, so a burst shrinks quickly back to five; new lines never
// reset the clock. The history ages only while it is shown, and keeps the newest `maxLines` lines:
// under steady chat the fading alone, one line a second at most, would let it grow without end.

#include <SFML/Graphics/Color.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace LUM::Components {

class ChatHistory final {
public:
    static constexpr float lineLife = 20.0f;
    static constexpr float burstLife = 1.0f;
    static constexpr float fadeTime = 2.0f;
    static constexpr std::size_t burstSize = 5;
    static constexpr std::size_t maxLines = 100;

    // A line someone said, or news of the world (a player joining or leaving) in a colour of its own.
    struct Line {
        std::string text; // UTF-8
        sf::Color colour = sf::Color::White;
        // Counts up from 1 with every line pushed: a drawing that keeps a line laid out knows it by this.
        std::uint64_t serial = 0;
    };

    // Called for each line still shown this frame, newest first: the line,
    // its opacity (0 to 255) and its place counted from the newest.
    using LineVisitor = std::function<void(const Line& line, std::uint8_t alpha, std::size_t index)>;

    // `line` is UTF-8. Past `maxLines` the oldest line goes at once; the clock is left as it is.
    void push(std::string line, sf::Color colour = sf::Color::White);

    // Advances the clock by `seconds` and visits the lines to draw. When the
    // oldest line's time is up it is removed instead of being visited, and
    // the lines below it have already been visited.
    void age(float seconds, const LineVisitor& visit);

    [[nodiscard]] const std::deque<Line>& lines() const { return chatLog; }
    // The serial of the oldest line kept, or of the next line when there is none.
    [[nodiscard]] std::uint64_t oldestSerial() const {
        return chatLog.empty() ? lastSerial + 1 : chatLog.back().serial;
    }
    [[nodiscard]] float getFadeTimer() const { return fadeTimer; }
    [[nodiscard]] bool empty() const { return chatLog.empty(); }
    void clear();

private:
    std::deque<Line> chatLog;
    float fadeTimer = lineLife;
    std::uint64_t lastSerial = 0;
};

} // namespace LUM::Components
