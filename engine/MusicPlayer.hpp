#pragma once
// Music tracks by file name: add opens a track for streaming, play starts one and fades out the one that
// was playing. A file that cannot be opened is reported on stderr and skipped; playing an unknown name
// only warns. Nothing here throws, because music never stops a game.

#include <map>
#include <memory>
#include <set>
#include <string>

namespace sf {
class Music;
}

namespace Vesk {

class MusicPlayer final {
public:
    static constexpr float fadeSeconds = 1.0f;

    MusicPlayer();
    ~MusicPlayer();

    // Returns false (with a warning on stderr) when the file does not open; adding a name twice keeps the
    // first track.
    bool add(const std::string& file);
    // volume is 0 to 1. Playing the track that is already current only updates its volume and loop flag.
    bool play(const std::string& file, float volume, bool loop);
    void update(float seconds);

    // The player's music volume, 0 to 1, over every track's own; muting silences the music until it is
    // unmuted (a fading track stops at once).
    void setVolumeScale(float zeroToOne);
    [[nodiscard]] float getVolumeScale() const { return volumeScale; }
    void setMuted(bool value);

    // True once the audio library has said its sound device did not open. Installs the watch for that
    // report, which must be in place before the first audio object is made.
    [[nodiscard]] static bool isDeviceMissing();

    [[nodiscard]] const std::string& getCurrent() const { return current; }
    [[nodiscard]] const std::string& getFading() const { return fading; }
    [[nodiscard]] bool has(const std::string& file) const { return tracks.count(file) != 0; }

private:
    // Without a sound device nothing is played, and that is said once.
    bool silenceReported = false;
    struct Track;
    std::map<std::string, std::unique_ptr<Track>> tracks;
    std::set<std::string> warned;
    std::string current;
    std::string fading;
    float fadeLeft = 0.0f;
    float fadeFrom = 0.0f;
    // The current track's volume as asked for, before the scale.
    float currentVolume = 1.0f;
    float volumeScale = 1.0f;
    bool muted = false;

    [[nodiscard]] float scale() const { return muted ? 0.0f : volumeScale; }
    void applyScale();
};

} // namespace Vesk
