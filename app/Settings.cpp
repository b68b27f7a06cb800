#include "app/Settings.hpp"

#include "app/Binds.hpp"
#include "engine/Engine.hpp"
#include "engine/KeyNames.hpp"
#include "engine/ServerAddress.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace LUM {
namespace {

using Json = nlohmann::json;

// Reads each known field; a bad one is reported once and keeps its default.
class Reader final {
public:
    Reader(const std::filesystem::path& file, std::ostream& warnings) : file(file), warnings(warnings) {}

    void text(const Json& root, const char* key, std::string& into, bool (*valid)(const std::string&)) {
        const auto found = root.find(key);
        if (found == root.end())
            return;
        if (!found->is_string() || !valid(found->get<std::string>()))
            return bad(key, found->dump());
        into = found->get<std::string>();
    }

    void number(const Json& root, const char* key, int& into, int low, int high) {
        const auto found = root.find(key);
        if (found == root.end())
            return;
        if (!found->is_number_integer() || found->get<long long>() < low || found->get<long long>() > high)
            return bad(key, found->dump() + ", not a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high));
        into = found->get<int>();
    }

    void binds(const Json& root, std::map<std::string, std::string>& into) {
        const auto found = root.find("binds");
        if (found == root.end())
            return;
        if (!found->is_object())
            return bad("binds", found->dump() + ", not an object of input names and keys");
        for (const auto& [input, key] : found->items()) {
            if (!Binds::isInput(input))
                bad("binds", "\"" + input + "\", which is no input");
            else if (!key.is_string() || !Vesk::KeyNames::keyFromName(key.get<std::string>()))
                bad("binds." + input, key.dump() + ", which is no key");
            else
                into[input] = key.get<std::string>();
        }
    }

    void bad(const std::string& key, const std::string& value) {
        warnings << "Settings file " << file.string() << ": \"" << key << "\" is " << value
                 << "; the default is used\n";
    }

private:
    const std::filesystem::path& file;
    std::ostream& warnings;
};

bool isServer(const std::string& server) {
    try {
        (void)Vesk::ServerAddress::parse(server, Vesk::Engine::defaultPort);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

bool isPlayerName(const std::string& name) {
    return !name.empty() && name.find_first_of(" \t\r\n\v\f") == std::string::npos;
}

std::filesystem::path settingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config && std::filesystem::path(config).is_absolute()) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return {};
        base = std::filesystem::path(home) / ".config";
    }
    return base / "lumenfold" / "settings.json";
}

Settings loadSettings(const std::filesystem::path& file, std::ostream& warnings) {
    Settings settings;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return settings;
    std::stringstream text;
    text << in.rdbuf();
    Json root;
    try {
        root = Json::parse(text.str());
    } catch (const Json::parse_error& error) {
        warnings << "Settings file " << file.string() << " does not parse (" << error.what()
                 << "); the defaults are used\n";
        return settings;
    }
    Reader reader(file, warnings);
    if (!root.is_object()) {
        reader.bad("the file", root.dump(-1).substr(0, 60) + ", not an object");
        return settings;
    }
    reader.text(root, "name", settings.name, isPlayerName);
    reader.text(root, "server", settings.server, isServer);
    reader.number(root, "musicVolume", settings.musicVolume, 0, 100);
    reader.number(root, "effectsVolume", settings.effectsVolume, 0, 100);
    reader.number(root, "fps", settings.fps, 0, 1000);
    reader.binds(root, settings.binds);
    return settings;
}

bool saveSettings(const std::filesystem::path& file, const Settings& settings, std::ostream& warnings) {
    Json root{{"name", settings.name},
              {"server", settings.server},
              {"musicVolume", settings.musicVolume},
              {"effectsVolume", settings.effectsVolume},
              {"fps", settings.fps},
              {"binds", settings.binds}};
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << root.dump(4) << '\n';
        out.close();
        if (!out) {
            warnings << "Could not write the settings file " << temporary.string() << "\n";
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        warnings << "Could not write the settings file " << file.string() << ": " << error.message() << "\n";
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace LUM
