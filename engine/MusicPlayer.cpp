/*
 * Keeps one current track and at most one fading track, both named by keys of the track map.
 * Playing another file turns the current track into the fading one, and update, given the elapsed
 * seconds, lowers it to silence and stops it. Names enter these two slots only after being found
 * in the map, and nothing is removed from it, so the at() lookups find their track.
 */
#include "engine/MusicPlayer.hpp"

#include "engine/AudioDeviceWatch.hpp"

#include <SFML/Audio/Music.hpp>
#include <SFML/System/Err.hpp>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <streambuf>
#include <string>

namespace Vesk {

struct MusicPlayer::Track {
    sf::Music music;
};

MusicPlayer::MusicPlayer() {
    audioDeviceWatch();
}

MusicPlayer::~MusicPlayer() {
    // Stop streaming before the tracks go, so no audio thread reads a closed file.
    for (auto& [name, track] : tracks)
        track->music.stop();
}

bool MusicPlayer::add(const std::string& file) {
    if (has(file))
        return true;
    auto track = std::make_unique<Track>();
    if (!track->music.openFromFile(file)) {
        std::fprintf(stderr, "Warning: music \"%s\" could not be opened; it will not play\n", file.c_str());
        return false;
    }
    // Only an opened file is stored, so a failed one can be tried again by a later add.
    tracks.emplace(file, std::move(track));
    return true;
}

bool MusicPlayer::play(const std::string& file, float volume, bool loop) {
    if (audioDeviceWatch().deviceFailed()) {
        // Once this player has set silenceReported, the watch is not asked again.
        if (!silenceReported && audioDeviceWatch().reportSilence())
            std::fprintf(stderr, "No sound device could be opened: the game runs without sound\n");
        silenceReported = true;
        return false;
    }
    const auto it = tracks.find(file);
    if (it == tracks.end()) {
        // Once per name: a player walking back and forth over a biome edge would repeat it endlessly.
        if (warned.insert(file).second)
            std::fprintf(stderr,
                         "Warning: music \"%s\" was never added (or failed to open); nothing to play\n",
                         file.c_str());
        return false;
    }
    sf::Music& music = it->second->music;
    currentVolume = std::clamp(volume, 0.0f, 1.0f);
    const float level = currentVolume * scale() * 100.0f;
    music.setLoop(loop);
    if (file == current) {
        music.setVolume(level);
        if (music.getStatus() != sf::SoundSource::Playing)
            music.play();
        return true;
    }
    // Only one track fades at a time: one already fading out is cut short, unless it is the one asked
    // for again, which simply comes back to full volume.
    if (!fading.empty() && fading != file)
        tracks.at(fading)->music.stop();
    fading.clear();
    if (!current.empty()) {
        fading = current;
        // This level already includes the volume scale, so the fade starts from what is heard,
        // without a jump.
        fadeFrom = tracks.at(fading)->music.getVolume();
        fadeLeft = fadeSeconds;
    }
    current = file;
    music.setVolume(level);
    if (music.getStatus() != sf::SoundSource::Playing)
        music.play();
    return true;
}

void MusicPlayer::update(float seconds) {
    if (fading.empty() || seconds <= 0.0f)
        return;
    sf::Music& music = tracks.at(fading)->music;
    fadeLeft -= seconds;
    if (fadeLeft <= 0.0f) {
        music.stop();
        fading.clear();
        return;
    }
    // From level 80 with 0.25 s of the 1 s fade left, this sets 20.
    music.setVolume(fadeFrom * fadeLeft / fadeSeconds);
}

void MusicPlayer::setVolumeScale(float zeroToOne) {
    // std::clamp hands NaN back unchanged, so NaN is replaced by full volume first.
    volumeScale = std::isnan(zeroToOne) ? 1.0f : std::clamp(zeroToOne, 0.0f, 1.0f);
    applyScale();
}

void MusicPlayer::setMuted(bool value) {
    muted = value;
    applyScale();
}

void MusicPlayer::applyScale() {
    if (!current.empty()) {
        tracks.at(current)->music.setVolume(currentVolume * scale() * 100.0f);
    }
    // A fading track ignores other scale changes, since update computes from fadeFrom alone; at
    // zero it has to be stopped, or it would stay audible until the fade ends.
    if (!fading.empty() && scale() <= 0.0f) {
        tracks.at(fading)->music.stop();
        fading.clear();
    }
}

bool MusicPlayer::isDeviceMissing() {
    return audioDeviceWatch().deviceFailed();
}

} // namespace Vesk
