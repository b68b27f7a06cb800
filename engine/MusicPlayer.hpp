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
};

} // namespace Vesk
