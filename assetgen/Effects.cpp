#include "assetgen/Effects.hpp"

#include "assetgen/Rng.hpp"
#include "assetgen/Synth.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>
#include <utility>

namespace LUM::AssetGen::Effects {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double rate = Synth::SampleRate;

using Curve = std::function<double(double)>; // of the time in seconds

// The mono mix of one effect.
class Buffer final {
public:
    explicit Buffer(double seconds) : samples(static_cast<std::size_t>(seconds * rate), 0.0) {}

    // Adds sound(t) for `length` seconds from `at`, t counted from `at`;
    // whatever runs past the end of the effect is dropped. The last 3 ms
    // fade out, so a layer cut off while still ringing does not click.
    template <class Sound> void mix(double at, double length, Sound&& sound) {
        const auto first = static_cast<std::size_t>(at * rate);
        const auto count = static_cast<std::size_t>(length * rate);
        const double tail = 0.003 * rate;
        for (std::size_t n = 0; n < count && first + n < samples.size(); ++n) {
            const double left = static_cast<double>(count - n);
            const double fade = left < tail ? 0.5 - 0.5 * std::cos(pi * left / tail) : 1.0;
            samples[first + n] += sound(static_cast<double>(n) / rate) * fade;
        }
    }

    std::vector<double> samples;
};

// A state-variable filter in its trapezoidal form, which stays stable and
// quiet while its cutoff sweeps. The band output is scaled to unit gain at
// its centre.
class Filter final {
public:
    struct Out {
        double low, band, high;
    };
    Out operator()(double in, double cutoff, double q) {
        const double g = std::tan(pi * std::clamp(cutoff, 20.0, rate * 0.45) / rate);
        const double k = 1 / q;
        const double a1 = 1 / (1 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = in - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        return {v2, k * v1, in - k * v1 - v2};
    }

private:
    double ic1 = 0;
    double ic2 = 0;
};

enum class Pass { Low, Band, High };

double white(Rng& rng) {
    return rng.uniform() * 2 - 1;
}

// A strike: a linear rise over `attack`, then an exponential fall.
double hit(double t, double attack, double decay) {
    return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// Rises and falls once over `length`, smoothly at both ends.
double swell(double t, double length, double peakAt) {
    if (t <= 0 || t >= length) {
        return 0;
    }
    const double u = t < peakAt ? t / peakAt : 1 + (t - peakAt) / (length - peakAt);
    return std::pow(std::sin(u * pi / 2), 2);
}

Curve flat(double value) {
    return [value](double) {
        return value;
    };
}

// Noise through a filter whose cutoff follows `cutoff`, shaped by `envelope`.
void noise(Buffer& b, Rng& rng, double at, double length, Pass pass, double q, const Curve& cutoff,
           const Curve& envelope, double gain) {
    Filter filter;
    b.mix(at, length, [&](double t) {
        const Filter::Out out = filter(white(rng), cutoff(t), q);
        const double v = pass == Pass::Low ? out.low : (pass == Pass::Band ? out.band : out.high);
        return v * envelope(t) * gain;
    });
}

// A sine gliding along `frequency`, shaped by `envelope`; it starts at a zero
// crossing, so even a hard attack does not click.
void tone(Buffer& b, double at, double length, const Curve& frequency, const Curve& envelope, double gain,
          double overtone = 0) {
    double phase = 0;
    b.mix(at, length, [&](double t) {
        phase += frequency(t) / rate;
        const double v = std::sin(2 * pi * phase) + overtone * std::sin(4 * pi * phase);
        return v * envelope(t) * gain;
    });
}

struct Mode {
    double frequency;
    double decay; // seconds to fall by 1/e
    double gain;
};

// Damped resonances struck at once: the ring of wood or stone.
void strike(Buffer& b, double at, const std::vector<Mode>& modes, double gain, double pitch = 1) {
    for (const Mode& m : modes) {
        tone(
            b, at, m.decay * 7, flat(m.frequency * pitch), [&m](double t) { return hit(t, 0.0005, m.decay); },
            m.gain * gain);
    }
}

// Tiny clicks scattered over a span: splinters, grains of sand, gravel.
// `crowding` above 1 packs them towards the end of the span, and they grow
// louder there; below 1 they thin out and fade.
struct Grains {
    double from, to;
    int count;
    double lowHz, highHz; // each grain rings at a centre drawn in this range
    double decay;
    double gain;
    double crowding = 1;
};

void grains(Buffer& b, Rng& rng, const Grains& g) {
    for (int i = 0; i < g.count; ++i) {
        const double u = std::pow(rng.uniform(), 1 / g.crowding);
        const double at = g.from + (g.to - g.from) * u;
        const double centre = g.lowHz * std::pow(g.highHz / g.lowHz, rng.uniform());
        const double level =
            g.gain * (0.4 + 0.6 * rng.uniform()) * (g.crowding >= 1 ? 0.3 + 0.7 * u : 1 - 0.7 * u);
        const double decay = g.decay * (0.6 + 0.8 * rng.uniform());
        noise(
            b, rng, at, decay * 6, Pass::Band, 1.5, flat(centre),
            [decay](double t) { return hit(t, 0.0003, decay); }, level);
    }
}

struct Resonance {
    double frequency;
    double q;
    double gain;
};

// A creak: stick-slip pulses at `pulses(t)` a second, each ringing the
// resonances of what rubs, shaped by `envelope`. The resonances take the
// pulses at their full gain (the filter's band output times q), which keeps
// a sharp resonance as loud as a broad one.
void creak(Buffer& b, Rng& rng, double at, double length, const Curve& pulses, const Curve& envelope,
           const std::vector<Resonance>& body, double gain) {
    std::vector<Filter> filters(body.size());
    double phase = 0;
    b.mix(at, length, [&](double t) {
        phase += pulses(t) / rate;
        double kick = white(rng) * 0.02;
        if (phase >= 1) {
            phase -= 1;
            kick += 0.5 + 0.5 * rng.uniform();
        }
        double v = 0;
        for (std::size_t i = 0; i < body.size(); ++i) {
            v += filters[i](kick, body[i].frequency, body[i].q).band * body[i].q * body[i].gain;
        }
        return v * envelope(t) * gain;
    });
}

// Removes any offset, fades in over a millisecond and out over the last
// 25, so that neither end clicks, and scales the loudest sample to `peak`.
// Three milliseconds of silence lead in: the encoder smears a sharp attack
// a little backwards in time, and would otherwise start the file mid-swing.
Songs::Track finish(const Buffer& b, double peak, const char* file) {
    std::vector<double> v(static_cast<std::size_t>(0.003 * rate), 0.0);
    v.insert(v.end(), b.samples.begin(), b.samples.end());
    double previousIn = 0;
    double previousOut = 0;
    for (double& s : v) {
        const double out = s - previousIn + 0.998 * previousOut;
        previousIn = s;
        previousOut = out;
        s = out;
    }
    const std::size_t fadeIn = static_cast<std::size_t>(0.001 * rate);
    const std::size_t fadeOut = static_cast<std::size_t>(0.025 * rate);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t fromEnd = v.size() - 1 - i;
        if (i < fadeIn) {
            v[i] *= 0.5 - 0.5 * std::cos(pi * static_cast<double>(i) / fadeIn);
        }
        if (fromEnd < fadeOut) {
            v[i] *= 0.5 - 0.5 * std::cos(pi * static_cast<double>(fromEnd) / fadeOut);
        }
    }
    double loudest = 0;
    for (const double s : v) {
        loudest = std::max(loudest, std::abs(s));
    }
    const double scale = loudest > 0 ? peak / loudest : 0;
    Songs::Track track{file, std::vector<std::int16_t>(v.size()), 1};
    for (std::size_t i = 0; i < v.size(); ++i) {
        track.samples[i] = static_cast<std::int16_t>(std::lround(v[i] * scale * 32767));
    }
    return track;
}

// The axe bites into the trunk: a bright crack as the edge goes in, the
// wood's short hollow ring, the weight of the blow and a spray of chips.
Songs::Track chop() {
    Rng rng(0xC40B);
    Buffer b(0.42);
    noise(
        b, rng, 0, 0.03, Pass::High, 0.7, flat(2500), [](double t) { return hit(t, 0.0004, 0.004); }, 1.2);
    strike(b, 0.001,
           {{185, 0.055, 0.8}, {415, 0.04, 0.55}, {735, 0.028, 0.4}, {1190, 0.018, 0.3}, {2140, 0.01, 0.2}},
           1.0);
    tone(
        b, 0, 0.3, [](double t) { return 70 + 110 * std::exp(-t * 25); },
        [](double t) { return hit(t, 0.002, 0.045); }, 0.6);
    noise(
        b, rng, 0.004, 0.3, Pass::Band, 2.0, flat(3200), [](double t) { return hit(t, 0.003, 0.05); }, 0.5);
    grains(b, rng, {0.03, 0.2, 14, 1800, 5000, 0.0025, 0.35, 0.6});
    return finish(b, 0.8, AssetFiles::chopSound);
}

// The cut trunk gives: a groan as the fibres stretch, crackles coming
// faster, then the tearing split as the last fibres go.
Songs::Track treeCrack() {
    Rng rng(0xC3AC);
    Buffer b(1.3);
    creak(
        b, rng, 0, 0.62, [](double t) { return 28 + 70 * t / 0.62; },
        [](double t) { return swell(t, 0.62, 0.5); }, {{320, 6, 1.0}, {780, 5, 0.6}, {1650, 4, 0.3}}, 2.5);
    grains(b, rng, {0.05, 0.58, 46, 1200, 4500, 0.004, 0.5, 2.2});
    // The split: noise falling from a bright tear into a dull rip.
    noise(
        b, rng, 0.55, 0.75, Pass::Band, 1.1, [](double t) { return 600 + 3200 * std::exp(-t * 5); },
        [](double t) {
            // Ragged, as fibres part one bundle at a time.
            return hit(t, 0.008, 0.22) * (0.55 + 0.45 * std::abs(std::sin(t * 190 + std::sin(t * 53) * 3)));
        },
        1.6);
    strike(b, 0.55, {{140, 0.09, 0.9}, {330, 0.06, 0.6}, {610, 0.04, 0.45}, {1020, 0.025, 0.3}}, 1.2);
    grains(b, rng, {0.56, 1.0, 30, 900, 3500, 0.005, 0.6, 0.5});
    return finish(b, 0.8, AssetFiles::treeCrackSound);
}

// The trunk lands: a deep boom that bounces twice, the ground's thump and
// the swish and snap of the crown's branches.
Songs::Track treeThud() {
    Rng rng(0x7A0D);
    Buffer b(1.25);
    for (const auto& [at, level] : {std::pair{0.0, 1.0}, {0.17, 0.4}, {0.29, 0.16}}) {
        tone(
            b, at, 0.9, [](double t) { return 38 + 30 * std::exp(-t * 8); },
            [](double t) { return hit(t, 0.004, 0.28); }, level, 0.35);
        noise(
            b, rng, at, 0.4, Pass::Low, 0.8, flat(480), [](double t) { return hit(t, 0.002, 0.06); },
            2.2 * level);
    }
    noise(
        b, rng, 0, 0.8, Pass::Band, 0.7, flat(2600), [](double t) { return swell(t, 0.8, 0.05); }, 0.3);
    grains(b, rng, {0.0, 0.45, 24, 1500, 5000, 0.003, 0.35, 0.6});
    return finish(b, 0.8, AssetFiles::treeThudSound);
}

// The rope pulled taut round the log: a creak of fibres rising in pitch as
// the tension grows, a rustle of fibres, and a short twang when it holds.
Songs::Track rope() {
    Rng rng(0x40BE);
    Buffer b(0.6);
    auto tension = [](double t) {
        return swell(t, 0.48, 0.4);
    };
    creak(
        b, rng, 0, 0.48, [](double t) { return 90 + 170 * std::pow(t / 0.45, 1.3); }, tension,
        {{950, 4, 1.0}, {2300, 3, 0.5}}, 3.0);
    noise(b, rng, 0, 0.48, Pass::Band, 1.0, flat(4200), tension, 0.12);
    tone(
        b, 0.44, 0.16, flat(310), [](double t) { return hit(t, 0.002, 0.035); }, 0.35, 0.3);
    noise(
        b, rng, 0.44, 0.1, Pass::Band, 1.5, flat(1800), [](double t) { return hit(t, 0.001, 0.018); }, 0.5);
    return finish(b, 0.6, AssetFiles::ropeSound);
}

// A footstep is a heel and then the ball of the foot, about 45 ms apart. The
// three grounds' steps are levelled to the same loudness (sand, all sharp
// grains, takes a higher peak for it), so walking from one onto another
// changes the sound and not its volume.
constexpr double heel = 0.0;
constexpr double ball = 0.045;

// On grass: a soft swish of blades and a muffled thump.
Songs::Track stepGrass() {
    Rng rng(0x57E9);
    Buffer b(0.22);
    for (const auto& [at, level] : {std::pair{heel, 1.0}, {ball, 0.65}}) {
        noise(
            b, rng, at, 0.16, Pass::Band, 0.8, flat(3500), [](double t) { return hit(t, 0.004, 0.035); },
            level);
        noise(
            b, rng, at, 0.1, Pass::Low, 0.7, flat(260), [](double t) { return hit(t, 0.002, 0.02); },
            1.6 * level);
    }
    grains(b, rng, {0.0, 0.09, 8, 5000, 9000, 0.001, 0.25, 0.7});
    return finish(b, 0.5, AssetFiles::stepGrassSound);
}

// On sand: a dense crunch of grains shifting under the foot, duller and
// grittier than grass.
Songs::Track stepSand() {
    Rng rng(0x5A4D);
    Buffer b(0.26);
    for (const auto& [at, level] : {std::pair{heel, 1.0}, {ball, 0.7}}) {
        grains(b, rng, {at, at + 0.11, 90, 1300, 4200, 0.0012, 0.9 * level, 0.45});
        // The mass of sand giving way under the grains.
        noise(
            b, rng, at, 0.14, Pass::Band, 0.8, flat(1700), [](double t) { return hit(t, 0.006, 0.035); },
            0.6 * level);
        noise(
            b, rng, at, 0.12, Pass::Low, 0.7, flat(190), [](double t) { return hit(t, 0.003, 0.03); },
            1.4 * level);
    }
    return finish(b, 0.7, AssetFiles::stepSandSound);
}

// In shallow water: the foot's slap on the surface, a spray, and bubbles
// rising in pitch as they close.
Songs::Track stepWater() {
    Rng rng(0x3A7E);
    Buffer b(0.42);
    noise(
        b, rng, 0, 0.2, Pass::Low, 0.9, [](double t) { return 600 + 2600 * std::exp(-t * 30); },
        [](double t) { return hit(t, 0.002, 0.04); }, 1.3);
    noise(
        b, rng, 0.012, 0.3, Pass::Band, 0.7, flat(5200), [](double t) { return hit(t, 0.01, 0.07); }, 0.35);
    tone(
        b, 0, 0.2, [](double t) { return 80 + 60 * std::exp(-t * 20); },
        [](double t) { return hit(t, 0.003, 0.05); }, 0.35);
    for (int i = 0; i < 7; ++i) {
        const double at = 0.01 + 0.22 * std::pow(rng.uniform(), 1.5);
        const double base = 500 + 900 * rng.uniform();
        const double decay = 0.012 + 0.02 * rng.uniform();
        tone(
            b, at, decay * 6, [base](double t) { return base * (1 + 0.7 * (1 - std::exp(-t / 0.012))); },
            [decay](double t) { return hit(t, 0.001, decay); }, 0.15 + 0.25 * rng.uniform());
    }
    return finish(b, 0.55, AssetFiles::stepWaterSound);
}

// The jump: the scuff of the push-off, a rising whoosh of air and a light
// upward "hup" under it.
Songs::Track jump() {
    Rng rng(0x1C4B);
    Buffer b(0.36);
    noise(
        b, rng, 0, 0.08, Pass::Low, 0.7, flat(900), [](double t) { return hit(t, 0.002, 0.022); }, 1.2);
    noise(
        b, rng, 0.01, 0.34, Pass::Band, 1.4, [](double t) { return 500 * std::pow(4.8, t / 0.3); },
        [](double t) { return swell(t, 0.33, 0.09); }, 0.7);
    tone(
        b, 0.005, 0.22, [](double t) { return 220 * std::pow(2.4, std::min(1.0, t / 0.16)); },
        [](double t) { return swell(t, 0.2, 0.02) * hit(t, 0.0, 0.09); }, 0.22, 0.25);
    return finish(b, 0.55, AssetFiles::jumpSound);
}

// A stone tile set down: the clack of stone on stone with its bright, fast
// modes, the thump of its weight, a smaller clack as it settles, and grit
// trickling off its edges.
Songs::Track road() {
    Rng rng(0x40AD);
    Buffer b(0.55);
    const std::vector<Mode> stone{
        {620, 0.05, 0.6}, {1130, 0.035, 0.5}, {1870, 0.022, 0.45}, {2960, 0.014, 0.35}, {4310, 0.009, 0.25}};
    for (const auto& [at, level, pitch] : {std::tuple{0.0, 1.0, 1.0}, {0.085, 0.45, 1.06}}) {
        noise(
            b, rng, at, 0.02, Pass::High, 0.7, flat(3000), [](double t) { return hit(t, 0.0003, 0.003); },
            0.8 * level);
        strike(b, at + 0.0005, stone, level, pitch);
        noise(
            b, rng, at, 0.15, Pass::Low, 0.8, flat(300), [](double t) { return hit(t, 0.002, 0.03); },
            2.0 * level);
        tone(
            b, at, 0.3, flat(110), [](double t) { return hit(t, 0.002, 0.05); }, 0.5 * level);
    }
    grains(b, rng, {0.02, 0.4, 26, 2500, 6000, 0.0015, 0.3, 0.5});
    return finish(b, 0.75, AssetFiles::roadSound);
}

// A soft two-note chime, rising a fifth, for a chat line: quiet and round,
// so that it never startles.
Songs::Track chat() {
    Buffer b(0.24);
    for (const auto& [at, frequency, decay] : {std::tuple{0.0, 880.0, 0.045}, {0.07, 1318.5, 0.06}}) {
        tone(
            b, at, 0.24, flat(frequency), [decay](double t) { return hit(t, 0.004, decay); }, 0.5, 0.12);
    }
    return finish(b, 0.35, AssetFiles::chatSound);
}

// A snake's hiss: air forced through a narrow gap, high and breathy, that
// swells in, flutters with the tongue and dies away.
Songs::Track hiss() {
    Rng rng(0x4155);
    Buffer b(1.1);
    auto breath = [](double t) {
        const double in = std::min(1.0, t / 0.07);
        const double out = t < 0.7 ? 1.0 : std::exp(-(t - 0.7) / 0.12);
        const double flutter = 0.85 + 0.15 * std::sin(2 * pi * 23 * t + std::sin(2 * pi * 3.1 * t) * 2);
        return in * in * out * flutter;
    };
    noise(
        b, rng, 0, 1.1, Pass::Band, 0.9, [](double t) { return 5500 + 1500 * t; }, breath, 1.0);
    noise(b, rng, 0, 1.1, Pass::High, 0.7, flat(8000), breath, 0.35);
    return finish(b, 0.6, AssetFiles::hissSound);
}

} // namespace

std::vector<Songs::Track> render() {
    return {chop(),      treeCrack(), treeThud(), rope(), stepGrass(), stepSand(),
            stepWater(), jump(),      road(),     chat(), hiss()};
}

} // namespace LUM::AssetGen::Effects
