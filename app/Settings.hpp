#pragma once
// The player's remembered settings: settings.json in $XDG_CONFIG_HOME/lumenfold
// (or ~/.config/lumenfold). The file is read once at start-up; a value that is
// missing takes its default, a value that is bad is named in one warning and
// takes its default too; the warning says why the value was refused. The game
// writes the file back only when the player changed something (a new name),
// and then only what changed: a file the player is still editing by hand is
// never overwritten at start-up, and entries it could not use stay as written.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace LUM {

struct Settings {
    // The name last given; empty until one was.
    std::string name;
    // HOST or HOST:PORT, or several separated by commas (the first that answers is joined);
    // empty for the default (or LUMENFOLD_SERVER).
    std::string server;
    int musicVolume = 100;   // 0 to 100
    int effectsVolume = 100; // 0 to 100
    int fps = 60;            // frames per second at most, 0 for no limit
    // Input name ("Jump") to key name ("Space") for the keys the player rebound.
    std::map<std::string, std::string> binds;

    bool operator==(const Settings&) const = default;
};

// A player name as the console prompt takes it: one word, not empty.
[[nodiscard]] bool isPlayerName(const std::string& name);

// Where the settings live: $XDG_CONFIG_HOME/lumenfold/settings.json when that
// variable names an absolute folder, else ~/.config/lumenfold/settings.json.
// Empty when neither XDG_CONFIG_HOME nor HOME is usable.
[[nodiscard]] std::filesystem::path settingsPath();

// Reads the file; a missing file gives the defaults without a word. A file that
// does not parse, or a bad value, gives one line on `warnings` naming the file
// and what is wrong, and the defaults for what is bad.
[[nodiscard]] Settings loadSettings(const std::filesystem::path& file, std::ostream& warnings);

// Writes what differs from the file's current settings into the file (and its
// folder), keeping every other entry as it stands, through a temporary file so
// that a crash half-way leaves the old file. A default value is written as a
// missing entry. A file that does not parse is left alone. Returns false with
// a line on `warnings` when it cannot save.
bool saveSettings(const std::filesystem::path& file, const Settings& settings, std::ostream& warnings);

} // namespace LUM
