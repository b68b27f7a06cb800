/*
 * Paints on several threads and then packs on one. Each entry of a fixed list becomes an
 * asynchronous task that paints, saves its own files and prints its timing, and hands its pictures
 * back through a future. Once every task has ended, the pictures are joined in list order, and the
 * character atlas is built from them and from the animation file that one of the tasks wrote. The
 * tasks share the output folder, the progress stream and the mutex that guards it. The preview
 * draws on the pictures kept by the run, so it has to come afterwards. Failures travel as
 * exceptions.
 */
#include "assetgen/Generator.hpp"

#include "assetgen/CharacterArt.hpp"
#include "assetgen/CritterArt.hpp"
#include "assetgen/Effects.hpp"
#include "assetgen/GroundArt.hpp"
#include "assetgen/HudArt.hpp"
#include "assetgen/IconArt.hpp"
#include "assetgen/MapArt.hpp"
#include "assetgen/Preview.hpp"
#include "assetgen/RoadArt.hpp"
#include "assetgen/Songs.hpp"
#include "assetgen/TransitionArt.hpp"
#include "assetgen/TreeArt.hpp"
#include "engine/Animation.hpp"
#include "world/AssetFiles.hpp"
#include "world/CharacterPacker.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

namespace LUM::AssetGen {

namespace {

using Clock = std::chrono::steady_clock;

// Drops the fraction rather than rounding: 12.9 ms is reported as 12.
int millisecondsSince(Clock::time_point start) {
    return static_cast<int>(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// One group of files: painted, written and reported together.
struct Group {
    std::string label;
    // Gets the output folder for files it writes itself. The pictures it returns are not yet on
    // disk: the task that calls it saves them.
    std::function<std::vector<Picture>(const std::string& outdir)> make;
};

// Painters that return their pictures, for the groups that write nothing else.
std::function<std::vector<Picture>(const std::string&)> painter(std::vector<Picture> (*paint)()) {
    // The function pointer is captured by value, since the returned callable outlives this call.
    return [paint](const std::string&) {
        return paint();
    };
}

// Writes the song itself and returns an empty list, so the progress line shows no file count and
// nothing reaches the preview.
std::function<std::vector<Picture>(const std::string&)> track(Songs::Track (*compose)()) {
    return [compose](const std::string& folder) {
        const Songs::Track song = compose();
        Songs::write(song, (std::filesystem::path(folder) / song.file).string());
        return std::vector<Picture>{};
    };
}

std::vector<Picture> soundEffects(const std::string& folder) {
    for (const Songs::Track& effect : Effects::render()) {
        Songs::write(effect, (std::filesystem::path(folder) / effect.file).string());
    }
    return {};
}

// Writes only the animation text here; the pictures go back to the task to be saved like any
// others. The atlas step later reads this file from disk.
std::vector<Picture> character(const std::string& folder) {
    Character::Sheet sheet = Character::paint();
    const std::string path = (std::filesystem::path(folder) / AssetFiles::manAnimation).string();
    // Binary mode keeps line endings as they are in the text on every platform.
    std::ofstream out(path, std::ios::binary);
    out << sheet.animation;
    // Flushing first pushes out buffered text, so a full disk shows up here and not unnoticed in
    // the destructor. A file that failed to open is caught by the same test.
    if (!out.flush()) {
        throw std::runtime_error("could not write " + path);
    }
    // A member of a local is not moved implicitly on return; without the move every image would be
    // copied.
    return std::move(sheet.pictures);
}

// Every group of files, the slowest (the music, whose encoding dominates,
// and the big character sheet) first, since they all start at once.
std::vector<Group> groups() {
    // The order here is also the order of the pictures in the preview, whichever group finishes
    // first.
    return {
        {std::string("music: ") + AssetFiles::grassMusic, track(&Songs::grassland)},
        {std::string("music: ") + AssetFiles::desertMusic, track(&Songs::desert)},
        {std::string("character, hair and ") + AssetFiles::manAnimation, &character},
        {"sound effects", &soundEffects},
        {"biome borders and shore", painter(&Transitions::paint)},
        {"roads", painter(&Roads::paint)},
        {"trees", painter(&Trees::paint)},
        {"ground tiles", painter(&Ground::paint)},
        {"world map",
         [](const std::string&) {
             return std::vector<Picture>{Map::paint()};
         }},
        {"HUD and minimap", painter(&Hud::paint)},
        {"cacti and snakes", painter(&Critters::paint)},
        {"icon",
         [](const std::string&) {
             return std::vector<Picture>{Icon::paint()};
         }},
    };
}

void makeFolder(const std::string& outdir) {
    std::error_code error;
    std::filesystem::create_directories(outdir, error);
    // A folder that already exists is no error. The second test covers a path that is no folder
    // although no error was set; the message then ends after the name.
    if (error || !std::filesystem::is_directory(outdir)) {
        throw std::runtime_error("cannot create the output folder " + outdir +
                                 (error ? ": " + error.message() : std::string()));
    }
}

void savePictures(const std::vector<Picture>& made, const std::string& outdir) {
    for (const Picture& picture : made) {
        const std::string path = (std::filesystem::path(outdir) / picture.file).string();
        if (!picture.image.saveToFile(path)) {
            throw std::runtime_error("could not write " + path);
        }
    }
}

// Groups are independent, so they run side by side; each reports as it
// finishes.
using Running = std::vector<std::future<std::vector<Picture>>>;

// The tasks hold references to outdir, progress and printing, so all three must outlive the
// returned futures. Each task has its own copy of its group.
Running startGroups(const std::vector<Group>& all, const std::string& outdir, std::ostream& progress,
                    std::mutex& printing) {
    Running running;
    for (const Group& group : all) {
        // The async policy is explicit because the default one may put a task off until get(),
        // which would run the groups one after another.
        running.push_back(std::async(std::launch::async, [&outdir, &progress, &printing, group] {
            const auto begun = Clock::now();
            std::vector<Picture> made = group.make(outdir);
            savePictures(made, outdir);
            // Locked only after painting and saving, so the slow work stays parallel and only the
            // printing takes turns.
            const std::lock_guard<std::mutex> lock(printing);
            progress << "  " << group.label;
            if (!made.empty()) {
                progress << " (" << made.size() << (made.size() == 1 ? " file" : " files") << ")";
            }
            progress << ": " << millisecondsSince(begun) << " ms" << std::endl;
            return made;
        }));
    }
    return running;
}

// Keeps the pictures in the groups' fixed order, for the preview. Waits for
// every group before reporting the first failure, so that no task is left
// writing into the folder after the program has given up.
std::vector<Picture> collect(Running running) {
    std::vector<Picture> pictures;
    std::string failure;
    for (auto& task : running) {
        try {
            // get() rethrows whatever the task threw, so a failed group adds no pictures.
            std::vector<Picture> made = task.get();
            for (Picture& picture : made) {
                pictures.push_back(std::move(picture));
            }
        } catch (const std::exception& e) {
            // First means first in list order, not in time: if the third and fifth groups fail,
            // the third's message is thrown.
            if (failure.empty()) {
                failure = e.what();
            }
        }
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    return pictures;
}

// The result points into the vector, so it holds only while the vector is unchanged; null if no
// picture has that name.
const sf::Image* findPicture(const std::vector<Picture>& pictures, const char* file) {
    for (const Picture& picture : pictures) {
        if (picture.file == file) {
            return &picture.image;
        }
    }
    return nullptr;
}

// The character atlas packed from the pictures just made, for the frames the client reads from the
// animation file just written, so that the client need not cut and pack at every start. Every
// graphics driver the game runs on makes textures of this size.
void packCharacterAtlas(const std::vector<Picture>& pictures, const std::string& outdir) {
    constexpr unsigned atlasLimit = 4096;
    const std::filesystem::path folder(outdir);
    Vesk::Animation animation;
    if (!animation.loadFromFile((folder / AssetFiles::manAnimation).string(),
                                Vesk::Animation::Picture::SizeOnly)) {
        throw std::runtime_error("could not read back " + (folder / AssetFiles::manAnimation).string());
    }
    CharacterPacker::Pictures sources;
    sources.body = findPicture(pictures, AssetFiles::manPicture);
    sources.bodyFrames = CharacterIndex::animationFrames(animation);
    sources.clothes = findPicture(pictures, AssetFiles::manClothes);
    sources.hair = findPicture(pictures, AssetFiles::manHair);
    sources.hairColumns = AssetFiles::manHairViews;
    sources.hairRows = Character::HairStyles;
    sources.shadow = findPicture(pictures, AssetFiles::manShadow);
    sf::Image atlas;
    const CharacterIndex index = CharacterPacker::pack(sources, atlasLimit, atlas);
    // Checked before anything is saved, so an empty atlas never reaches the disk.
    if (index.entries.empty()) {
        throw std::runtime_error("the character pictures paint nothing to pack into " +
                                 (folder / AssetFiles::manAtlas).string());
    }
    const std::string picture = (folder / AssetFiles::manAtlas).string();
    if (!atlas.saveToFile(picture)) {
        throw std::runtime_error("could not write " + picture);
    }
    index.save((folder / AssetFiles::manAtlasIndex).string());
}

} // namespace

Generator::Generator(std::string outdir, std::ostream& progress)
    : outdir(std::move(outdir)), progress(progress) {}

void Generator::run() {
    // Must come before the tasks start, as they all write into this folder.
    makeFolder(outdir);
    const auto start = Clock::now();
    progress << "Generating assets into " << outdir << std::endl;
    std::mutex printing;
    // The mutex is a local of this function, which works because collect() waits for every task.
    for (Picture& picture : collect(startGroups(groups(), outdir, progress, printing))) {
        pictures.push_back(std::move(picture));
    }
    const auto packing = Clock::now();
    packCharacterAtlas(pictures, outdir);
    progress << "  character atlas: " << AssetFiles::manAtlas << " and " << AssetFiles::manAtlasIndex << ": "
             << millisecondsSince(packing) << " ms" << std::endl;
    // The count leaves out the atlas, which is not added to the pictures. The number of music
    // tracks is fixed text and has to follow the list in groups().
    progress << "Done: " << pictures.size() << " pictures, " << AssetFiles::manAnimation
             << ", 2 music tracks and the sound effects in " << millisecondsSince(start) << " ms"
             << std::endl;
}

// The path is used as given, not placed under the output folder.
void Generator::writePreview(const std::string& file) const {
    const sf::Image sheet = Preview::contactSheet(pictures);
    if (!sheet.saveToFile(file)) {
        throw std::runtime_error("could not write the preview " + file);
    }
    progress << "  preview: " << file << " (" << sheet.getSize().x << "x" << sheet.getSize().y << ")"
             << std::endl;
}

} // namespace LUM::AssetGen
