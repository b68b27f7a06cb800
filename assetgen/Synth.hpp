#pragma once
// A small synthesiser that renders notes into a looping stereo buffer. Every
// sound that runs past the end of the loop continues at its start, so the
// finished track loops without a click or a gap.

#include <cstdint>
#include <vector>

namespace LUM::AssetGen {

enum class Voice {
    Pulse, // bright square lead
    Pluck, // plucked string (Karplus-Strong)
    Oud,   // darker plucked string with a bend into the note
    Reed,  // breathy double-reed lead with a wide vibrato
    Bass,  // round triangle bass
    Drone, // sustained low pad
    Kick,
    Snare,
    Hat,
    Doum, // deep hand drum
    Tek,  // bright rim stroke of a hand drum
    Shaker,
};

class Synth final {
public:
    static constexpr unsigned SampleRate = 44100;

    // A loop of `beats` beats at `bpm`.
    Synth(double bpm, int beats, std::uint64_t seed);

    // A note starting at `beat` lasting `length` beats; `midi` is the pitch
    // (60 is middle C), ignored by drums; pan from -1 (left) to 1 (right).
    void note(Voice voice, double beat, double length, double midi, double velocity, double pan);

    // Scales the mix so that its loudness is `rms` and limits the peaks;
    // interleaved 16-bit stereo.
    [[nodiscard]] std::vector<std::int16_t> finish(double rms) const;
    [[nodiscard]] std::size_t frames() const { return left.size(); }
    [[nodiscard]] double secondsPerBeat() const { return 60.0 / bpm; }

private:
    // A note placed in the loop: its first frame, how long it is held, its
    // pitch in Hz, its loudness and the two pan gains.
    struct Placed {
        std::size_t start;
        double seconds;
        double frequency;
        double velocity;
        double leftGain;
        double rightGain;
    };
    // One renderer per family of voices.
    void lead(const Placed& p, bool reed);
    void pluck(const Placed& p, bool oud);
    void bass(const Placed& p, bool drone);
    void drum(const Placed& p, bool doum);
    void stroke(const Placed& p, Voice voice);
    void add(std::size_t frame, double value, double leftGain, double rightGain);
    [[nodiscard]] double noise();

    double bpm;
    std::vector<float> left;
    std::vector<float> right;
    std::uint64_t state;
};

} // namespace LUM::AssetGen
