#include "assetgen/Generator.hpp"

#include "assetgen/CharacterArt.hpp"
#include "assetgen/CritterArt.hpp"
#include "assetgen/GroundArt.hpp"
#include "assetgen/HudArt.hpp"
#include "assetgen/MapArt.hpp"
#include "assetgen/RoadArt.hpp"
#include "assetgen/Songs.hpp"
#include "assetgen/TransitionArt.hpp"
#include "assetgen/TreeArt.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace LUM::AssetGen {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

Generator::Generator(std::string outdir, std::ostream& progress)
    : outdir(std::move(outdir)), progress(progress) {}

void Generator::save(std::vector<Picture> group, const std::string& label) {
    const auto start = Clock::now();
    for (Picture& picture : group) {
        const std::string path = (std::filesystem::path(outdir) / picture.file).string();
        if (!picture.image.saveToFile(path)) {
            throw std::runtime_error("could not write " + path);
        }
        pictures.push_back(std::move(picture));
    }
    progress << "  " << label << " (" << group.size() << " files, "
             << static_cast<int>(secondsSince(start) * 1000) << " ms to write)" << std::endl;
}

void Generator::writeText(const std::string& file, const std::string& text) {
    const std::string path = (std::filesystem::path(outdir) / file).string();
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("could not write " + path);
    }
}

void Generator::run() {
    std::error_code error;
    std::filesystem::create_directories(outdir, error);
    if (error || !std::filesystem::is_directory(outdir)) {
        throw std::runtime_error("cannot create the output folder " + outdir +
                                 (error ? ": " + error.message() : std::string()));
    }
    const auto start = Clock::now();
    progress << "Generating assets into " << outdir << std::endl;
    save(Ground::paint(), "ground tiles");
    save(Transitions::paint(), "biome borders and shore");
    save({Map::paint()}, "world map");
    save(Roads::paint(), "roads");
    save(Hud::paint(), "HUD and minimap");
    save(Trees::paint(), "trees");
    save(Critters::paint(), "cacti and snakes");
    Character::Sheet character = Character::paint();
    writeText("man.anim", character.animation);
    save(std::move(character.pictures), "character, hair and man.anim");
    for (const Songs::Track& track : {Songs::grassland(), Songs::desert()}) {
        const auto musicStart = Clock::now();
        Songs::write(track, (std::filesystem::path(outdir) / track.file).string());
        progress << "  music: " << track.file << " (" << track.samples.size() / 2 / 44100 << " s, "
                 << static_cast<int>(secondsSince(musicStart) * 1000) << " ms)" << std::endl;
    }
    progress << "Done in " << static_cast<int>(secondsSince(start) * 1000) << " ms" << std::endl;
}

void Generator::writePreview(const std::string& file) const {
    (void)file;
}

} // namespace LUM::AssetGen
