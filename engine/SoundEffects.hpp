#pragma once
// Short sound effects by file name, owned by the engine beside the music. add loads a file into memory
// once; play places it by its distance and direction from the listener (the local player): full volume
// up close, fading to nothing at `silentDistance`, panned towards the side it comes from. playFlat plays
// one unplaced, at full volume in the middle. A few voices are shared by every effect; when all are busy
// the one that started first is cut off for the new one.
//
// Every request is kept in a short record of the newest ones (what, how loud, which way), whether or not
// a device plays it, so that the game's sounds can be checked without one. Without a sound device
// nothing plays and that is said once. A file that does not load, and a name never added, only warn.

#include "engine/Vector2.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sf {
class Sound;
class SoundBuffer;
} // namespace sf

namespace Vesk {

class SoundEffects final {
public:
    static constexpr std::size_t voiceCount = 16;
    static constexpr std::size_t recordSize = 64;
    // Within this distance an effect plays at full volume; from there it fades linearly to silence.
    static constexpr float fullDistance = 200.0f;
    static constexpr float silentDistance = 1600.0f;
    // A sound this far to the side of the listener comes fully from that side.
    static constexpr float fullPanDistance = 800.0f;

    struct Played {
        std::string file;
        bool placed = false;
        Math::Vector2 at;
        // 0 to 1, after distance, volume and mute; and -1 (left) to 1 (right).
        float volume = 0.0f;
        float pan = 0.0f;
    };

    SoundEffects();
    ~SoundEffects();
    SoundEffects(const SoundEffects&) = delete;
    SoundEffects& operator=(const SoundEffects&) = delete;

    // Returns false (with a warning on stderr) when the file does not load, and quietly when there is no
    // sound device; adding a name twice keeps the first.
    bool add(const std::string& file);
    // Starts decoding these files on a thread of its own, so that adding them later makes their buffers
    // from samples already decoded instead of decoding them on the caller's thread. A file that does not
    // open or read here is left to add(), which reports it.
    void decodeAhead(const std::vector<std::string>& files);
    [[nodiscard]] bool has(const std::string& file) const { return buffers.count(file) != 0; }

    void setListener(Math::Vector2 position) { listener = position; }
    [[nodiscard]] Math::Vector2 getListener() const { return listener; }
    void play(const std::string& file, Math::Vector2 at);
    void playFlat(const std::string& file);

    // 0 to 1; values outside are clamped.
    void setVolume(float zeroToOne);
    [[nodiscard]] float getVolume() const { return volume; }
    // Muting also stops what is playing.
    void setMuted(bool value);
    [[nodiscard]] bool isMuted() const { return muted; }

    // The newest requests, oldest first.
    [[nodiscard]] const std::deque<Played>& getRecord() const { return record; }
    void clearRecord() { record.clear(); }

    // How loud and from which side an effect at `offset` from the listener is heard, before the volume.
    [[nodiscard]] static float loudness(Math::Vector2 offset);
    [[nodiscard]] static float panning(Math::Vector2 offset);

private:
    void start(const std::string& file, bool placed, Math::Vector2 at, float level, float pan);
    sf::Sound& freeVoice();

    struct Samples {
        std::vector<std::int16_t> samples;
        unsigned channels = 0;
        unsigned rate = 0;
    };
    using DecodedFiles = std::map<std::string, Samples>;

    std::future<DecodedFiles> decoding;
    DecodedFiles decoded;
    std::map<std::string, std::unique_ptr<sf::SoundBuffer>> buffers;
    // Declared after the buffers, so the voices stop before what they play is freed.
    std::array<std::unique_ptr<sf::Sound>, voiceCount> voices;
    std::array<std::uint64_t, voiceCount> startedAt{};
    std::uint64_t starts = 0;
    std::set<std::string> warned;
    std::deque<Played> record;
    Math::Vector2 listener;
    float volume = 1.0f;
    bool muted = false;
    bool silenceReported = false;
};

} // namespace Vesk
