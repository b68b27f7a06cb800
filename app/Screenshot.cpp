/*
 * Turns a picture into a dated PNG in the player's pictures folder and reports the outcome as a
 * Result. picturesFolder feeds folder, whose path suits save; save then builds the name with
 * fileName and looks for a free file. An empty path means that no folder is known, and save turns
 * it into a message. The failures that save checks for come back as text in the Result, ready to
 * show.
 */
#include "app/Screenshot.hpp"

#include <SFML/Graphics/Image.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace LUM::Screenshot {
namespace {

Result failed(const std::filesystem::path& file, const std::string& why) {
    return {false, file, "Could not save the screenshot " + file.string() + ": " + why};
}

} // namespace

std::filesystem::path picturesFolder() {
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR");
        pictures && *pictures && std::filesystem::path(pictures).is_absolute())
        return pictures;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    // The desktop's own choice, as xdg-user-dir reads it: a line XDG_PICTURES_DIR="$HOME/Bilder" (or an
    // absolute path) in user-dirs.dirs of the configuration folder.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path configHome = config && *config && std::filesystem::path(config).is_absolute()
                                                 ? std::filesystem::path(config)
                                                 : std::filesystem::path(home) / ".config";
    std::ifstream dirs(configHome / "user-dirs.dirs");
    std::string line;
    std::filesystem::path chosen;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        // Leading blanks are allowed, while a line commented out with # fails the comparison.
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME=/home/player, "$HOME/Bilder" loses its first five characters and becomes
        // /home/player/Bilder. Other relative values leave the choice as it was, and a later
        // usable line replaces an earlier one.
        if (value.rfind("$HOME", 0) == 0)
            chosen = std::string(home) + value.substr(5);
        else if (!value.empty() && value.front() == '/')
            chosen = value;
    }
    if (!chosen.empty())
        return chosen;
    return std::filesystem::path(home) / "Pictures";
}

std::filesystem::path folder() {
    const std::filesystem::path pictures = picturesFolder();
    // Joining onto an empty path would give the relative "Lumenfold", which save would take for a
    // real folder below the working directory.
    return pictures.empty() ? pictures : pictures / "Lumenfold";
}

std::string fileName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    // A four-digit year makes the text 29 characters long, well within the buffer.
    char text[64];
    std::strftime(text, sizeof text, "Lumenfold %Y-%m-%d %H-%M-%S", &local);
    return std::string(text) + ".png";
}

Result save(const sf::Image& picture, const std::filesystem::path& into, std::time_t when) {
    if (into.empty())
        return failed("Lumenfold/" + fileName(when), "neither XDG_PICTURES_DIR nor HOME names a folder");
    std::error_code error;
    std::filesystem::create_directories(into, error);
    if (error)
        return failed(into / fileName(when), error.message());

    const std::string name = fileName(when);
    std::filesystem::path file = into / name;
    // Cutting four characters drops ".png", so a second picture in the same second ends in "
    // (2).png" and a third in " (3).png". If the check itself fails, exists gives false and the
    // loop ends; opening the file then shows the reason.
    for (int copy = 2; std::filesystem::exists(file, error); ++copy)
        file = into / (name.substr(0, name.size() - 4) + " (" + std::to_string(copy) + ").png");

    // The image library says only that it failed; opening the file first
    // finds the usual reasons (no permission, a full disk) with their words.
    {
        // The block closes the probe before the library opens the same path. A successful probe
        // leaves an empty file behind, so a failed save below removes it.
        std::ofstream probe(file, std::ios::binary);
        if (!probe)
            return failed(file, std::strerror(errno));
    }
    if (!picture.saveToFile(file.string())) {
        std::filesystem::remove(file, error);
        return failed(file, "the picture could not be written as PNG");
    }
    return {true, file, "Screenshot saved to " + file.string()};
}

} // namespace LUM::Screenshot
