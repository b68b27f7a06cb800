#pragma once
// Named timing sections for the main thread: count, total, mean and maximum per name since the last
// clear(), plus the time spent in the previous frame (reset() begins a frame). Names resolve to small
// ids once; start/end and Block by id cost a clock read and a vector index.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vesk {

class Profiling final {
public:
    using Id = std::size_t;

    struct Section {
        std::string name;
        std::uint64_t count = 0;
        std::int64_t totalMicros = 0;
        std::int64_t maxMicros = 0;
        std::int64_t frameMicros = 0;     // this frame so far
        std::int64_t lastFrameMicros = 0; // the frame before reset()
        [[nodiscard]] double meanMicros() const {
            return count == 0 ? 0.0 : static_cast<double>(totalMicros) / static_cast<double>(count);
        }
    };

    Profiling() = delete;

    // Begins a frame: each section's time in the frame just ended becomes its last-frame figure.
    static void reset();
    // The same name always yields the same id, across clear().
    [[nodiscard]] static Id getId(std::string_view name);
    static void start(Id id);
    static void start(std::string_view name);
    // Ends the innermost open measurement of that section; an end without a start is ignored.
    static void end(Id id);
    static void end(std::string_view name);
    // Writes a table of every section to standard output.
    static void print();
    // Forgets every statistic (ids stay valid).
    static void clear();
    // The overlay text: one line per measured section whose mean is at least minMeanSeconds.
    [[nodiscard]] static std::string getStats(float minMeanSeconds = 0.0f);
    [[nodiscard]] static std::vector<Section> getSections();

    // Measures its own lifetime as one run of the named section.
    class Block final {
    public:
        explicit Block(std::string_view name);
        explicit Block(Id id);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

    private:
        Id id;
        std::int64_t startMicros;
    };
};

} // namespace Vesk
