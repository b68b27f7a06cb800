/*
 * Renders notes into a stereo loop and turns the mix into 16-bit samples. Synth::note converts
 * beats to frames and seconds, then hands the note to one of five renderers (lead, pluck, bass,
 * drum, stroke), which sum their samples into the shared left and right buffers through add. Tails
 * that pass the end wrap to the start, so the loop has no seam. The renderers that use noise draw
 * from one shared generator, so the order of notes affects the exact samples. Call finish after
 * the last note, since it scales the whole mix.
 */
#include "assetgen/Synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LUM::AssetGen {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double rate = Synth::SampleRate;

// Equal temperament around note 69 at 440 Hz; 12 semitones lower, 57 gives 220 Hz. Fractional
// notes work too.
double frequency(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12);
}

// Attack, decay to a sustain level, release after the note's length.
double envelope(double t, double length, double attack, double decay, double sustain, double release) {
    // With attack 0.01, decay 0.12 and sustain 0.6, t = 0.07 is halfway through the decay and
    // gives 0.8. The release scales whatever the curve yields, so a note shorter than its attack
    // still fades out. Callers must render for length plus release, or the tail is cut off.
    double level = 0;
    if (t < attack) {
        level = t / attack;
    } else if (t < attack + decay) {
        level = 1 - (1 - sustain) * (t - attack) / decay;
    } else {
        level = sustain;
    }
    if (t > length) {
        level *= std::max(0.0, 1 - (t - length) / release);
    }
    return level;
}

// A square wave built from its first odd harmonics: bright but never harsh.
// Read from a table, since summing sines per sample is what made the
// synthesis slow.
class SquareTable final {
public:
    // The extra entry repeats the start of the wave, so interpolation can read index + 1 at the
    // last step without wrapping. `harmonics` counts odd partials: 5 sums k = 1, 3, 5, 7 and 9.
    explicit SquareTable(int harmonics) : samples(Size + 1) {
        for (std::size_t i = 0; i <= Size; ++i) {
            const double phase = 2 * pi * static_cast<double>(i) / Size;
            double sum = 0;
            for (int k = 1; k <= harmonics * 2; k += 2) {
                sum += std::sin(phase * k) / k;
            }
            samples[i] = sum * 0.9;
        }
    }
    // `cycles` is the phase in whole turns.
    [[nodiscard]] double operator()(double cycles) const {
        const double position = (cycles - std::floor(cycles)) * Size;
        const auto index = static_cast<std::size_t>(position);
        const double t = position - static_cast<double>(index);
        return samples[index] + (samples[index + 1] - samples[index]) * t;
    }

private:
    static constexpr std::size_t Size = 4096;
    std::vector<double> samples;
};

// The tables are built once and shared by the whole program. An argument other than 5 gets the
// six-partial table, so a new count needs its own table here.
const SquareTable& square(int harmonics) {
    static const SquareTable five(5);
    static const SquareTable six(6);
    return harmonics == 5 ? five : six;
}

double sine(double cycles) {
    static const std::vector<double> table = [] {
        // 4096 steps plus a closing entry, for the same index + 1 read as in SquareTable.
        std::vector<double> values(4097);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = std::sin(2 * pi * static_cast<double>(i) / 4096);
        }
        return values;
    }();
    const double position = (cycles - std::floor(cycles)) * 4096;
    const auto index = static_cast<std::size_t>(position);
    return table[index] + (table[index + 1] - table[index]) * (position - static_cast<double>(index));
}

// Starts at 0 and rises, like a sine: 0.25 gives 1, 0.5 gives 0 and 0.75 gives -1. A bass note
// thus begins without a jump.
double triangle(double cycles) {
    const double f = cycles - std::floor(cycles);
    return f < 0.25 ? 4 * f : (f < 0.75 ? 2 - 4 * f : 4 * f - 4);
}

} // namespace

// The loop length is fixed here: 128 beats at 120 a minute are 64 seconds, or 2822400 frames at
// 44.1 kHz. `right` takes its size from `left`, which must therefore be declared first. Setting
// the lowest bit avoids a zero state, from which the generator could not leave; seeds 6 and 7
// consequently sound the same.
Synth::Synth(double bpm, int beats, std::uint64_t seed)
    : bpm(bpm), left(static_cast<std::size_t>(std::lround(beats * 60.0 / bpm * rate)), 0.0f),
      right(left.size(), 0.0f), state(seed | 1) {}

// A xorshift step whose top 53 bits, the precision of a double, are scaled to the range from -1 up
// to but not including 1.
double Synth::noise() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1;
}

void Synth::add(std::size_t frame, double value, double leftGain, double rightGain) {
    // In a loop of 2822400 frames, frame 2822410 lands on frame 10 and mixes with what is there.
    // The buffer must hold at least one frame.
    const std::size_t i = frame % left.size();
    left[i] += static_cast<float>(value * leftGain);
    right[i] += static_cast<float>(value * rightGain);
}

void Synth::note(Voice voice, double beat, double length, double midi, double velocity, double pan) {
    // Constant-power pan.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * pi / 4;
    // The gains' squares sum to 1: pan -1 is left alone, 0 gives about 0.707 on both sides. `beat`
    // must not be negative, as the frame number is unsigned. Drums and strokes ignore length and
    // pitch, so callers may pass 0 for both.
    const Placed placed{static_cast<std::size_t>(std::lround(beat * 60.0 / bpm * rate)),
                        length * 60.0 / bpm,
                        frequency(midi),
                        velocity,
                        std::cos(angle),
                        std::sin(angle)};
    switch (voice) {
    case Voice::Pulse:
    case Voice::Reed:
        lead(placed, voice == Voice::Reed);
        break;
    case Voice::Pluck:
    case Voice::Oud:
        pluck(placed, voice == Voice::Oud);
        break;
    case Voice::Bass:
    case Voice::Drone:
        bass(placed, voice == Voice::Drone);
        break;
    case Voice::Kick:
    case Voice::Doum:
        drum(placed, voice == Voice::Doum);
        break;
    case Voice::Snare:
    case Voice::Tek:
    case Voice::Hat:
    case Voice::Shaker:
        stroke(placed, voice);
        break;
    }
}

void Synth::lead(const Placed& p, bool reed) {
    const double release = reed ? 0.18 : 0.08;
    const auto count = static_cast<std::size_t>((p.seconds + release) * rate);
    double phase = 0;
    double low = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = n / rate;
        // Vibrato grows in after the attack, like a player's.
        const double depth = (reed ? 0.012 : 0.005) * std::min(1.0, t / 0.25);
        // Summing the phase step by step lets the vibrato bend the pitch without jumps in the
        // wave. Depth peaks after 0.25 seconds, at 1.2% for the reed and 0.5% for the pulse.
        phase += p.frequency * (1 + depth * sine((reed ? 5.5 : 6.0) * t)) / rate;
        double v =
            reed ? (square(6)(phase) * 0.5 + sine(phase * 2) * 0.3 + noise() * 0.04) : square(5)(phase);
        // A one-pole low-pass; the reed's smaller factor makes it darker.
        low += (v - low) * (reed ? 0.25 : 0.45);
        const double env = reed ? envelope(t, p.seconds, 0.06, 0.2, 0.8, release)
                                : envelope(t, p.seconds, 0.01, 0.12, 0.6, release);
        add(p.start + n, low * env * p.velocity * 0.22, p.leftGain, p.rightGain);
    }
}

void Synth::pluck(const Placed& p, bool oud) {
    // A plucked string as a looped delay line: its length sets the pitch, so 220 Hz at 44.1 kHz
    // gives 200 samples. Truncating makes the note slightly sharp, here 220.5 Hz.
    const auto period = std::max<std::size_t>(2, static_cast<std::size_t>(rate / p.frequency));
    std::vector<double> line(period);
    for (double& sample : line) {
        sample = noise();
    }
    // Soften the excitation once: a round pick rather than a scratch.
    for (std::size_t i = 1; i < period; ++i) {
        // Runs in place, so line[i - 1] is already softened and the smoothing carries along the
        // line.
        line[i] = (line[i] + line[i - 1]) * 0.5;
    }
    const double decay = oud ? 0.994 : 0.996;
    const auto count = static_cast<std::size_t>((p.seconds + 0.6) * rate);
    std::size_t index = 0;
    double previous = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = n / rate;
        const double current = line[index];
        const double next = line[(index + 1) % period];
        // Averaging neighbours on each trip round the line wears down high partials faster than
        // low ones, as on a real string; `decay` makes the rest die away as well.
        line[index] = decay * 0.5 * (current + next);
        index = (index + 1) % period;
        double v = current;
        if (oud) {
            v = v * 0.8 + previous * 0.2;
            previous = v;
        }
        // The 2 millisecond rise hides the abrupt start of the noise, and the 0.6 second fade
        // matches the extra time in `count`.
        const double fade =
            std::min(1.0, t / 0.002) * (t > p.seconds ? std::max(0.0, 1 - (t - p.seconds) / 0.6) : 1.0);
        add(p.start + n, v * fade * p.velocity * 0.35, p.leftGain, p.rightGain);
    }
}

void Synth::bass(const Placed& p, bool drone) {
    const double release = drone ? 0.5 : 0.06;
    const auto count = static_cast<std::size_t>((p.seconds + release) * rate);
    double phase = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = n / rate;
        phase += p.frequency / rate;
        const double tri = triangle(phase);
        // The second sine sounds a fifth above the note. It relies on `phase` growing without
        // being wrapped: resetting it at 1 would make phase * 1.5 jump by half a turn.
        const double v = drone ? (sine(phase) * 0.6 + sine(phase * 1.5 + 0.05) * 0.2 + tri * 0.2) : tri;
        const double env = drone ? envelope(t, p.seconds, 0.4, 0.1, 1.0, release)
                                 : envelope(t, p.seconds, 0.005, 0.15, 0.75, release);
        add(p.start + n, v * env * p.velocity * 0.3, p.leftGain, p.rightGain);
    }
}

void Synth::drum(const Placed& p, bool doum) {
    const auto count = static_cast<std::size_t>((doum ? 0.4 : 0.3) * rate);
    double phase = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = n / rate;
        // The pitch drops quickly to give the hit its thump: from 150 towards 90 Hz for the doum,
        // from 138 towards 48 Hz for the kick.
        const double pitch = doum ? 90 + 60 * std::exp(-t * 30) : 48 + 90 * std::exp(-t * 35);
        phase += pitch / rate;
        const double env = std::exp(-t * (doum ? 9 : 14));
        add(p.start + n, sine(phase) * env * p.velocity * 0.7, p.leftGain, p.rightGain);
    }
}

void Synth::stroke(const Placed& p, Voice voice) {
    // Length and decay speed belong together: each pair has fallen to about 3 or 4% by the
    // cut-off. A slower decay needs a longer length, or the end will click.
    const double length = voice == Voice::Snare ? 0.2 : (voice == Voice::Hat ? 0.05 : 0.08);
    const double speed = voice == Voice::Snare ? 18 : (voice == Voice::Hat ? 70 : 40);
    const auto count = static_cast<std::size_t>(length * rate);
    double low = 0;
    double phase = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = n / rate;
        const double white = noise();
        low += (white - low) * 0.35;
        // Hats and shakers keep only the hiss above the low-passed part.
        double v = voice == Voice::Snare ? white * 0.6 : white - low;
        // A short pitched body under the noise, 190 Hz for the snare and 520 Hz for the tek; hats
        // and shakers go without.
        if (voice == Voice::Snare || voice == Voice::Tek) {
            phase += (voice == Voice::Snare ? 190.0 : 520.0) / rate;
            v += sine(phase) * (voice == Voice::Snare ? 0.5 : 0.8) * std::exp(-t * 40);
        }
        // Even a drum takes a couple of milliseconds to speak; starting at
        // full level would click.
        const double attack = std::min(1.0, t / (voice == Voice::Shaker ? 0.015 : 0.002));
        add(p.start + n, v * attack * std::exp(-t * speed) * p.velocity * 0.35, p.leftGain, p.rightGain);
    }
}

std::vector<std::int16_t> Synth::finish(double rms) const {
    double sum = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        sum += left[i] * left[i] + right[i] * right[i];
    }
    const double current = std::sqrt(sum / (2.0 * left.size()));
    // A silent mix keeps a gain of 1 instead of dividing by zero. The limiter acts after this
    // gain, so bent peaks leave the result slightly quieter than `rms`.
    const double gain = current > 0 ? rms / current : 1.0;
    std::vector<std::int16_t> out(left.size() * 2);
    auto limit = [](double v) {
        // Soft knee above 0.7 so peaks round off instead of clipping.
        const double a = std::abs(v);
        // The curve meets the straight part with the same slope and levels off at 0.99, so the
        // product below fits 16 bits. An input of 1.0 comes out at about 0.925.
        const double shaped = a < 0.7 ? a : 0.7 + 0.29 * std::tanh((a - 0.7) / 0.29);
        return static_cast<std::int16_t>(std::lround(std::copysign(shaped, v) * 32767));
    };
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Frames are interleaved, left first. The buffers themselves stay unscaled.
        out[2 * i] = limit(left[i] * gain);
        out[2 * i + 1] = limit(right[i] * gain);
    }
    return out;
}

} // namespace LUM::AssetGen
