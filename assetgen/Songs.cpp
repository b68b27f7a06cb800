#include "assetgen/Songs.hpp"

#include "assetgen/Rng.hpp"
#include "assetgen/Synth.hpp"
#include "world/AssetFiles.hpp"

#include <SFML/Audio/OutputSoundFile.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace LUM::AssetGen::Songs {

namespace {

// Both tracks are mixed to this loudness, so switching biomes never jumps in level.
constexpr double loudness = 0.13;

struct Chord {
    int root;                 // semitones above the key's tonic
    std::array<int, 3> tones; // semitones above the tonic, root first
};

struct Note {
    double beat;
    double length;
    int pitch;
};

// Picks a melody over a chord per bar: chord tones on the strong eighths,
// steps of the scale between them, kept inside a range.
class Melodist final {
public:
    Melodist(std::vector<int> scale, int tonic, int low, int high, std::uint64_t seed)
        : scale(std::move(scale)), tonic(tonic), low(low), high(high), rng(seed), last(tonic + 12) {}

    std::vector<Note> bar(const Chord& chord, double startBeat, bool cadence) {
        static const std::vector<std::vector<int>> rhythms{{2, 2, 2, 2}, {1, 1, 2, 2, 2}, {3, 1, 2, 2},
                                                           {2, 1, 1, 4}, {4, 2, 2},       {1, 1, 1, 1, 2, 2},
                                                           {2, 2, 3, 1}, {3, 3, 2}};
        const std::vector<int>& rhythm = cadence ? rhythms[4] : rhythms[rng.integer(0, 7)];
        std::vector<Note> notes;
        int position = 0;
        for (std::size_t i = 0; i < rhythm.size(); ++i) {
            const bool strong = position % 4 == 0;
            int pitch = 0;
            if (cadence && i == 0) {
                pitch = nearestChordTone(chord, last, 0);
            } else if (strong) {
                pitch = nearestChordTone(chord, last, rng.integer(-4, 4));
            } else {
                pitch = step(last, rng.integer(0, 3) == 0 ? 2 * (rng.chance(0.5) ? 1 : -1)
                                                          : (rng.chance(0.5) ? 1 : -1));
            }
            // Occasional rests keep the line breathing.
            const bool rest = !strong && !cadence && rng.chance(0.12);
            if (!rest) {
                notes.push_back({startBeat + position * 0.5, rhythm[i] * 0.5 * 0.92, pitch});
                last = pitch;
            }
            position += rhythm[i];
        }
        return notes;
    }

private:
    int nearestChordTone(const Chord& chord, int around, int offset) {
        int best = around;
        int bestDistance = 1000;
        for (int octave = -2; octave <= 3; ++octave) {
            for (int tone : chord.tones) {
                const int p = tonic + tone + 12 * octave;
                const int d = std::abs(p - (around + offset));
                if (p >= low && p <= high && d < bestDistance) {
                    best = p;
                    bestDistance = d;
                }
            }
        }
        return best;
    }

    int step(int from, int steps) {
        // Walk the scale from the degree nearest to `from`.
        std::vector<int> pitches;
        for (int octave = -2; octave <= 3; ++octave) {
            for (int degree : scale) {
                pitches.push_back(tonic + degree + 12 * octave);
            }
        }
        std::sort(pitches.begin(), pitches.end());
        auto it = std::min_element(pitches.begin(), pitches.end(),
                                   [from](int a, int b) { return std::abs(a - from) < std::abs(b - from); });
        const auto index =
            std::clamp<long>((it - pitches.begin()) + steps, 0, static_cast<long>(pitches.size()) - 1);
        const int p = pitches[static_cast<std::size_t>(index)];
        if (p < low || p > high) {
            return pitches[static_cast<std::size_t>(
                std::clamp<long>((it - pitches.begin()) - steps, 0, static_cast<long>(pitches.size()) - 1))];
        }
        return p;
    }

    std::vector<int> scale;
    int tonic;
    int low;
    int high;
    Rng rng;
    int last;
};

std::vector<Note> phrase(Melodist& melodist, const std::vector<Chord>& chords, double startBeat) {
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        const auto part = melodist.bar(chords[bar], startBeat + bar * 4.0, bar + 1 == chords.size());
        notes.insert(notes.end(), part.begin(), part.end());
    }
    return notes;
}

std::vector<Note> shifted(const std::vector<Note>& notes, double beats) {
    std::vector<Note> out = notes;
    for (Note& n : out) {
        n.beat += beats;
    }
    return out;
}

// One bar of the grassland's band under the lead: arpeggio, bass, drums.
void grasslandBar(Synth& synth, const Chord& chord, std::size_t bar, int key) {
    const double b = bar * 4.0;
    const bool inBridge = bar >= 16 && bar < 24;
    // Harmony: a plucked arpeggio in eighths.
    static constexpr int pattern[8] = {0, 1, 2, 1, 3, 1, 2, 1};
    for (int i = 0; i < 8; ++i) {
        const int tone = pattern[i] == 3 ? chord.tones[0] + 12 : chord.tones[pattern[i]];
        synth.note(Voice::Pluck, b + i * 0.5, 0.45, key - 12 + tone, 0.55, i % 2 == 0 ? -0.6 : 0.5);
    }
    // Bass: root, a pickup, the fifth and the octave.
    const int root = key - 24 + chord.root;
    synth.note(Voice::Bass, b, 0.9, root, 1.0, 0);
    synth.note(Voice::Bass, b + 1.5, 0.45, root, 0.8, 0);
    synth.note(Voice::Bass, b + 2, 0.9, root + 7, 0.9, 0);
    synth.note(Voice::Bass, b + 3, 0.45, root + 12, 0.8, 0);
    synth.note(Voice::Bass, b + 3.5, 0.45, root + 7, 0.7, 0);
    // Drums: half time through the bridge for a breath.
    synth.note(Voice::Kick, b, 0, 0, 1.0, 0);
    synth.note(Voice::Kick, b + (inBridge ? 2.5 : 2), 0, 0, 0.9, 0);
    if (bar % 2 == 1 && !inBridge) {
        synth.note(Voice::Kick, b + 2.5, 0, 0, 0.7, 0);
    }
    synth.note(Voice::Snare, b + (inBridge ? 2 : 1), 0, 0, 0.8, 0.05);
    if (!inBridge) {
        synth.note(Voice::Snare, b + 3, 0, 0, 0.8, 0.05);
    }
    for (int i = 0; i < 8; ++i) {
        synth.note(Voice::Hat, b + i * 0.5, 0, 0, i % 2 == 0 ? 0.55 : 0.35, 0.6);
    }
    if (bar % 8 == 7) {
        for (int i = 0; i < 4; ++i) {
            synth.note(Voice::Snare, b + 3 + i * 0.25, 0, 0, 0.4 + 0.12 * i, -0.1 + 0.07 * i);
        }
    }
}

// One bar of the desert's band under the reed: oud, drones, bass, the
// maqsum rhythm and the shaker. The oud's chord tones come from `rng`.
void desertBar(Synth& synth, const Chord& chord, std::size_t bar, int key, Rng& rng) {
    static constexpr int oudHits[16] = {1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0};
    const double beat = bar * 4.0;
    for (int i = 0; i < 16; ++i) {
        if (!oudHits[i]) {
            continue;
        }
        const int tone = chord.tones[static_cast<std::size_t>(rng.integer(0, 2))];
        synth.note(Voice::Oud, beat + i * 0.25, 0.3, key - 12 + tone, i % 4 == 0 ? 0.8 : 0.5,
                   i % 2 == 0 ? 0.55 : 0.3);
    }
    if (bar % 2 == 0) {
        synth.note(Voice::Drone, beat, 7.8, key - 24, 0.55, -0.45);
        synth.note(Voice::Drone, beat, 7.8, key - 17, 0.3, 0.45);
    }
    synth.note(Voice::Bass, beat, 1.4, key - 24 + chord.root, 0.9, 0);
    synth.note(Voice::Bass, beat + 2, 0.9, key - 24 + chord.root, 0.7, 0);
    // Maqsum: doum, tek, rest, tek, doum, rest, tek, rest.
    synth.note(Voice::Doum, beat, 0, 0, 1.0, 0);
    synth.note(Voice::Tek, beat + 0.5, 0, 0, 0.7, 0.25);
    synth.note(Voice::Tek, beat + 1.5, 0, 0, 0.7, 0.25);
    synth.note(Voice::Doum, beat + 2, 0, 0, 0.9, 0);
    synth.note(Voice::Tek, beat + 3, 0, 0, 0.75, 0.25);
    if (bar % 4 == 3) {
        synth.note(Voice::Tek, beat + 3.5, 0, 0, 0.5, 0.3);
        synth.note(Voice::Tek, beat + 3.75, 0, 0, 0.6, 0.3);
    }
    for (int i = 0; i < 16; ++i) {
        synth.note(Voice::Shaker, beat + i * 0.25, 0, 0, i % 4 == 0 ? 0.5 : 0.25, -0.65);
    }
}

} // namespace

Track grassland() {
    constexpr int key = 60; // C major
    const Chord C{0, {0, 4, 7}}, G{7, {7, 11, 14}}, Am{9, {9, 12, 16}}, F{5, {5, 9, 12}}, Dm{2, {2, 5, 9}};
    const std::vector<Chord> verse{C, G, Am, F, C, G, F, G};
    const std::vector<Chord> bridge{Am, F, C, G, Dm, F, G, G};
    // A A B A: 32 bars at 120 beats a minute, 64 seconds.
    std::vector<Chord> song;
    for (const auto* section : {&verse, &verse, &bridge, &verse}) {
        song.insert(song.end(), section->begin(), section->end());
    }
    Synth synth(120, static_cast<int>(song.size()) * 4, 0xADE17);
    Melodist melodist({0, 2, 4, 5, 7, 9, 11}, key, 67, 86, 7001);

    const std::vector<Note> verseTune = phrase(melodist, verse, 0);
    const std::vector<Note> bridgeTune = phrase(melodist, bridge, 0);
    std::vector<Note> tune = verseTune;
    for (const auto& [notes, offset] :
         {std::pair{&verseTune, 32.0}, {&bridgeTune, 64.0}, {&verseTune, 96.0}}) {
        const auto part = shifted(*notes, offset);
        tune.insert(tune.end(), part.begin(), part.end());
    }
    for (const Note& n : tune) {
        synth.note(Voice::Pulse, n.beat, n.length, n.pitch, 0.9, 0.15);
        // A dotted-eighth echo on the other side widens the lead.
        synth.note(Voice::Pulse, n.beat + 0.75, n.length, n.pitch, 0.3, -0.75);
    }

    for (std::size_t bar = 0; bar < song.size(); ++bar) {
        grasslandBar(synth, song[bar], bar, key);
    }
    return {AssetFiles::grassMusic, synth.finish(loudness)};
}

Track desert() {
    constexpr int key = 62; // D, Phrygian dominant
    const Chord D{0, {0, 4, 7}}, Eb{1, {1, 5, 8}}, Cm{-2, {-2, 1, 5}}, Gm{5, {5, 8, 12}};
    const std::vector<Chord> first{D, D, Eb, D, Cm, Cm, Eb, D};
    const std::vector<Chord> second{Gm, Gm, D, D, Eb, Cm, Eb, D};
    std::vector<Chord> song;
    for (const auto* section : {&first, &second, &first, &second}) {
        song.insert(song.end(), section->begin(), section->end());
    }
    // 32 bars at 104 beats a minute: about 74 seconds.
    Synth synth(104, static_cast<int>(song.size()) * 4, 0xD5E27);
    Melodist melodist({0, 1, 4, 5, 7, 8, 10}, key, 62, 79, 9003);
    const std::vector<Note> a = phrase(melodist, first, 0);
    const std::vector<Note> b = phrase(melodist, second, 32);
    const std::vector<Note> a2 = phrase(melodist, first, 64);
    std::vector<Note> tune = a;
    for (const auto& part : {b, a2, shifted(b, 64)}) {
        tune.insert(tune.end(), part.begin(), part.end());
    }
    for (const Note& n : tune) {
        if (n.length > 0.9) {
            // A grace note from above before the longer notes.
            synth.note(Voice::Reed, n.beat, 0.1, n.pitch + 1, 0.6, -0.15);
            synth.note(Voice::Reed, n.beat + 0.12, n.length - 0.12, n.pitch, 0.85, -0.15);
        } else {
            synth.note(Voice::Reed, n.beat, n.length, n.pitch, 0.8, -0.15);
        }
        // A quarter-note echo to the right, as off a canyon wall.
        synth.note(Voice::Reed, n.beat + 1, n.length, n.pitch, 0.22, 0.7);
    }
    Rng rng(9100);
    for (std::size_t bar = 0; bar < song.size(); ++bar) {
        desertBar(synth, song[bar], bar, key, rng);
    }
    return {AssetFiles::desertMusic, synth.finish(loudness)};
}

void write(const Track& track, const std::string& path) {
    sf::OutputSoundFile file;
    {
        // The Ogg writer names its stream with std::rand(); seeding it from
        // the track's name just before opening (and letting no other file
        // in between) gives the same bytes on every run, whichever thread
        // gets here first.
        static std::mutex opening;
        const std::lock_guard<std::mutex> lock(opening);
        unsigned seed = 2166136261U;
        for (const char c : track.file) {
            seed = (seed ^ static_cast<unsigned char>(c)) * 16777619U;
        }
        std::srand(seed & 0x7fffffffU);
        if (!file.openFromFile(path, Synth::SampleRate, track.channels)) {
            throw std::runtime_error("could not write " + path);
        }
    }
    file.write(track.samples.data(), track.samples.size());
}

} // namespace LUM::AssetGen::Songs
