#include "engine/SoundEffects.hpp"

#include "engine/AudioDeviceWatch.hpp"
#include "engine/MusicPlayer.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Vesk {

SoundEffects::SoundEffects() {
    // The device watch must be in place before the first audio object is made.
    (void)MusicPlayer::isDeviceMissing();
}

SoundEffects::~SoundEffects() {
    for (auto& voice : voices) {
        if (voice) {
            voice->stop();
        }
    }
}

bool SoundEffects::add(const std::string& file) {
    if (has(file)) {
        return true;
    }
    if (decoding.valid()) {
        decoded = decoding.get();
    }
    // Without a device every buffer would only add the audio library's errors to the one notice, and
    // what was decoded ahead will never be played.
    if (MusicPlayer::isDeviceMissing()) {
        decoded.clear();
        return false;
    }
    auto buffer = std::make_unique<sf::SoundBuffer>();
    const auto ahead = decoded.find(file);
    const bool loaded =
        ahead != decoded.end()
            ? buffer->loadFromSamples(ahead->second.samples.data(), ahead->second.samples.size(),
                                      ahead->second.channels, ahead->second.rate)
            : buffer->loadFromFile(file);
    if (ahead != decoded.end()) {
        decoded.erase(ahead);
    }
    if (!loaded) {
        std::fprintf(stderr, "Warning: sound effect \"%s\" could not be loaded; it will not play\n",
                     file.c_str());
        return false;
    }
    buffers.emplace(file, std::move(buffer));
    return true;
}

void SoundEffects::decodeAhead(const std::vector<std::string>& files) {
    if (MusicPlayer::isDeviceMissing() || decoding.valid()) {
        return;
    }
    // Opened here, where the audio library registers its file readers the first time it is asked: only
    // the reading of the samples goes to the other thread.
    std::vector<std::pair<std::string, std::unique_ptr<sf::InputSoundFile>>> opened;
    for (const std::string& file : files) {
        auto input = std::make_unique<sf::InputSoundFile>();
        if (!has(file) && input->openFromFile(file)) {
            opened.emplace_back(file, std::move(input));
        }
    }
    decoding = std::async(std::launch::async, [opened = std::move(opened)] {
        DecodedFiles all;
        for (const auto& [file, input] : opened) {
            Samples samples;
            samples.samples.resize(static_cast<std::size_t>(input->getSampleCount()));
            samples.channels = input->getChannelCount();
            samples.rate = input->getSampleRate();
            if (input->read(samples.samples.data(), samples.samples.size()) == samples.samples.size()) {
                all.emplace(file, std::move(samples));
            }
        }
        return all;
    });
}

float SoundEffects::loudness(Math::Vector2 offset) {
    const float distance = offset.getLength();
    if (!(distance > fullDistance)) {
        // Also a distance that is not a number: a sound must not vanish for a bad position.
        return std::isnan(distance) ? 0.0f : 1.0f;
    }
    return std::clamp(1.0f - (distance - fullDistance) / (silentDistance - fullDistance), 0.0f, 1.0f);
}

float SoundEffects::panning(Math::Vector2 offset) {
    if (std::isnan(offset.x)) {
        return 0.0f;
    }
    return std::clamp(offset.x / fullPanDistance, -1.0f, 1.0f);
}

void SoundEffects::play(const std::string& file, Math::Vector2 at) {
    const Math::Vector2 offset = at - listener;
    start(file, true, at, loudness(offset), panning(offset));
}

void SoundEffects::playFlat(const std::string& file) {
    start(file, false, {}, 1.0f, 0.0f);
}

void SoundEffects::setVolume(float zeroToOne) {
    volume = std::isnan(zeroToOne) ? 1.0f : std::clamp(zeroToOne, 0.0f, 1.0f);
}

void SoundEffects::setMuted(bool value) {
    muted = value;
    if (muted) {
        for (auto& voice : voices) {
            if (voice) {
                voice->stop();
            }
        }
    }
}

void SoundEffects::start(const std::string& file, bool placed, Math::Vector2 at, float level, float pan) {
    const float heard = muted ? 0.0f : level * volume;
    record.push_back({file, placed, at, heard, pan});
    if (record.size() > recordSize) {
        record.pop_front();
    }
    if (MusicPlayer::isDeviceMissing()) {
        if (!silenceReported && audioDeviceWatch().reportSilence()) {
            std::fprintf(stderr, "No sound device could be opened: the game runs without sound\n");
        }
        silenceReported = true;
        return;
    }
    const auto it = buffers.find(file);
    if (it == buffers.end()) {
        // Once per name: footsteps would repeat it at every stride.
        if (warned.insert(file).second) {
            std::fprintf(
                stderr, "Warning: sound effect \"%s\" was never added (or failed to load); nothing to play\n",
                file.c_str());
        }
        return;
    }
    if (heard <= 0.0f) {
        return;
    }
    sf::Sound& voice = freeVoice();
    voice.stop();
    voice.setBuffer(*it->second);
    voice.setVolume(heard * 100.0f);
    // Placed on a half circle in front of the listener: the direction pans a mono effect, and the
    // distance is already in the volume, so the library attenuates nothing itself.
    voice.setRelativeToListener(true);
    voice.setAttenuation(0.0f);
    voice.setPosition(pan, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - pan * pan)));
    voice.play();
}

sf::Sound& SoundEffects::freeVoice() {
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < voiceCount; ++i) {
        if (!voices[i]) {
            voices[i] = std::make_unique<sf::Sound>();
            chosen = i;
            break;
        }
        if (voices[i]->getStatus() == sf::SoundSource::Stopped) {
            chosen = i;
            break;
        }
        // All busy so far: the one started longest ago gives way.
        if (startedAt[i] < startedAt[chosen]) {
            chosen = i;
        }
    }
    startedAt[chosen] = ++starts;
    return *voices[chosen];
}

} // namespace Vesk
