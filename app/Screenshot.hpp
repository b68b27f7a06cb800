#pragma once
// Screenshots: F12 saves the window as a PNG named by the date and time in the
// player's pictures folder, and the chat history says where (or why not).

#include <ctime>
#include <filesystem>
#include <string>

namespace sf {
class Image;
}

namespace LUM::Screenshot {

// The player's pictures folder: $XDG_PICTURES_DIR when that names an absolute
// folder, else the one the desktop's user-dirs.dirs names (as xdg-user-dir
// reads it), else ~/Pictures. Empty when no HOME is set either.
[[nodiscard]] std::filesystem::path picturesFolder();
// picturesFolder()/Lumenfold, or empty.
[[nodiscard]] std::filesystem::path folder();

// "Lumenfold 2026-12-18 19-04-05.png" for that local time.
[[nodiscard]] std::string fileName(std::time_t when);

struct Result {
    bool saved = false;
    std::filesystem::path file; // where it was saved (or was to be)
    std::string message;        // the line for the chat history
};

// Saves the picture into `into` (created if missing) under the name for
// `when`, with " (2)", " (3)"... added rather than overwriting a file.
[[nodiscard]] Result save(const sf::Image& picture, const std::filesystem::path& into, std::time_t when);

} // namespace LUM::Screenshot
