#pragma once
// The two music tracks: a bright major-key adventure for the grassland and a
// Phrygian-dominant desert piece with other instruments, both composed from a
// fixed seed, about a minute long, looping seamlessly and at matched loudness.

#include <cstdint>
#include <string>
#include <vector>

namespace LUM::AssetGen::Songs {

struct Track {
    std::string file;
    std::vector<std::int16_t> samples; // interleaved at 44.1 kHz
    unsigned channels = 2;
};

[[nodiscard]] Track grassland();
[[nodiscard]] Track desert();

// Writes the track (a song or a sound effect) as Ogg Vorbis; throws naming
// the path on failure.
void write(const Track& track, const std::string& path);

} // namespace LUM::AssetGen::Songs
