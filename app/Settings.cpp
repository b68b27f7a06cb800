/*
 * Reads the settings from JSON into a Settings object and merges changes back into the same file.
 * Loading starts from the defaults and lets a Reader overwrite a field only when its entry passes
 * the checks, so one bad entry does not spoil the others. The whyNot functions return the reason
 * for a refusal, or an empty string for a good value, and both loading and saving use them. Saving
 * reads the file again, compares the result with the wanted settings, changes only the entries
 * that differ and swaps the new text in through a temporary file.
 */
#include "app/Settings.hpp"

#include "app/Binds.hpp"
#include "engine/Engine.hpp"
#include "engine/KeyNames.hpp"
#include "engine/ServerAddress.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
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

    // `why` gives the reason a string is refused, or nothing when it is good.
    void text(const Json& root, const char* key, std::string& into, std::string (*why)(const std::string&)) {
        const auto found = root.find(key);
        if (found == root.end())
            return;
        if (!found->is_string())
            return bad(key, found->dump() + ", not a text in quotes");
        // The reason is put after the quoted value, so it has to read on from there, as in: "name"
        // is "a b", which has a space.
        const std::string refused = why(found->get<std::string>());
        if (!refused.empty())
            return bad(key, found->dump() + ", " + refused);
        into = found->get<std::string>();
    }

    void number(const Json& root, const char* key, int& into, int low, int high) {
        const auto found = root.find(key);
        if (found == root.end())
            return;
        // The type is tested first, so 60.5 or "60" is refused before get is called. Comparing as
        // long long keeps a value such as 3000000000 from being narrowed to int before the range
        // check.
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
        // Entries are judged one by one: an unknown input or key costs only its own entry, and the
        // good ones around it are still taken.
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
    // Both members are references, so a Reader must not outlive the path and the stream it was
    // given. loadSettings keeps it as a local.
    const std::filesystem::path& file;
    std::ostream& warnings;
};

std::string whyNotName(const std::string& name) {
    if (name.empty())
        return "which is empty";
    if (name.find(' ') != std::string::npos)
        return "which has a space (a name is one word)";
    if (name.find_first_of("\t\r\n\v\f") != std::string::npos)
        return "which has a tab or a line break (a name is one word)";
    return {};
}

// Why one address is refused, as the end of a sentence about it; empty when it is not.
std::string whyNotAddress(const std::string& server) {
    // The last colon separates the port. Without a colon, rfind gives npos and substr takes the
    // whole text as the host; ":80" leaves an empty host and is refused.
    const std::size_t colon = server.rfind(':');
    const std::string host = server.substr(0, colon);
    if (host.empty())
        return "which names no host before the port";
    if (host.find_first_of(" \t\r\n") != std::string::npos)
        return "which has a space in the host";
    try {
        (void)Vesk::ServerAddress::parse(server, Vesk::Engine::defaultPort);
        return {};
    } catch (const std::runtime_error&) {
        // The exception only tells that the address was refused, so the port is looked at again to
        // choose the wording: "abc" is not a number, while "70000" is all digits and so out of
        // range.
        const std::string port = server.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
            return "whose port \"" + port + "\" is not a number";
        return "whose port " + port + " is out of range (1 to 65535)";
    }
}

// An empty server is the default, as if the entry were missing. Several
// addresses are separated by commas; the warning names the one at fault.
std::string whyNotServer(const std::string& server) {
    if (server.empty())
        return {};
    if (server.find(',') == std::string::npos)
        return whyNotAddress(server);
    const std::vector<std::string> entries = Vesk::ServerAddress::splitList(server);
    // The first bad entry ends the search, so a warning names one address even if several are
    // wrong.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string place =
            "address " + std::to_string(i + 1) + " of " + std::to_string(entries.size());
        if (entries[i].empty())
            return "whose " + place + " is empty";
        std::string why = whyNotAddress(entries[i]);
        if (why.empty())
            continue;
        // "which has ..." and "whose port ..." read on as "it has ..." and "its port ...".
        why = why.rfind("which ", 0) == 0 ? "it " + why.substr(6) : "its " + why.substr(6);
        return "whose " + place + ", \"" + entries[i] + "\", is refused: " + why;
    }
    return {};
}

// A missing file counts as an empty object, so a first save can start from nothing. A file that
// exists but is empty does not parse; it gives nullopt with the reason in `why`, and saveSettings
// then leaves it alone.
std::optional<Json> readObject(const std::filesystem::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Json::object();
    std::stringstream text;
    text << in.rdbuf();
    try {
        Json root = Json::parse(text.str());
        if (root.is_object())
            return root;
        why = "it is not an object of settings";
    } catch (const Json::parse_error& error) {
        why = std::string("it does not parse: ") + error.what();
    }
    return std::nullopt;
}

// Sets `key` to `value`, or removes it when the value is the default that a missing entry gives too.
template <typename Value> void put(Json& root, const char* key, const Value& value, const Value& absent) {
    // Erasing a key that is not there does nothing, so this also works when the file never had the
    // entry. With a default of 60, an fps of 60 removes "fps" and 144 writes it.
    if (value == absent)
        root.erase(key);
    else
        root[key] = value;
}

} // namespace

bool isPlayerName(const std::string& name) {
    return whyNotName(name).empty();
}

std::filesystem::path settingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config && std::filesystem::path(config).is_absolute()) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // The empty path tells the caller that there is nowhere to load from or save to; runGame
        // then uses plain defaults and playerName skips saving.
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
        // The compact dump stays on one line, and the cut at 60 characters keeps a large file out
        // of the warning.
        reader.bad("the file", root.dump(-1).substr(0, 60) + ", not an object");
        return settings;
    }
    reader.text(root, "name", settings.name, whyNotName);
    reader.text(root, "server", settings.server, whyNotServer);
    reader.number(root, "musicVolume", settings.musicVolume, 0, 100);
    reader.number(root, "effectsVolume", settings.effectsVolume, 0, 100);
    reader.number(root, "fps", settings.fps, 0, 1000);
    reader.binds(root, settings.binds);
    return settings;
}

bool saveSettings(const std::filesystem::path& file, const Settings& settings, std::ostream& warnings) {
    // Only what changed is written, into the file as the player left it: entries the game could not
    // use (or does not know) stay as they were written, and nothing is written that the next start
    // would have to warn about.
    std::string why;
    std::optional<Json> existing = readObject(file, why);
    if (!existing) {
        warnings << "Settings file " << file.string() << " is left as it is (" << why
                 << "); the settings are not saved\n";
        return false;
    }
    // An empty name passes because it is the default, and put then removes the entry. Any other
    // name has to satisfy the rule that loading applies, or nothing at all is saved.
    if (!settings.name.empty() && !isPlayerName(settings.name)) {
        warnings << "Settings file " << file.string() << ": the name \"" << settings.name
                 << "\" is not saved, " << whyNotName(settings.name) << "\n";
        return false;
    }
    Json root = std::move(*existing);
    std::ostringstream unused;
    // The comparison is with what loading makes of the file, not with its raw entries. If "fps"
    // holds the text "fast", it loads as 60; saving with fps still at 60 sees no change and leaves
    // "fast" in place. The warnings of this second reading are discarded.
    const Settings before = loadSettings(file, unused);
    const Settings defaults;
    if (settings.name != before.name)
        put(root, "name", settings.name, defaults.name);
    // A server that loading would refuse is passed over here, so the file keeps its old entry
    // while the other changes still go in.
    if (settings.server != before.server && whyNotServer(settings.server).empty())
        put(root, "server", settings.server, defaults.server);
    if (settings.musicVolume != before.musicVolume)
        put(root, "musicVolume", settings.musicVolume, defaults.musicVolume);
    if (settings.effectsVolume != before.effectsVolume)
        put(root, "effectsVolume", settings.effectsVolume, defaults.effectsVolume);
    if (settings.fps != before.fps)
        put(root, "fps", settings.fps, defaults.fps);
    if (settings.binds != before.binds) {
        // The index creates a null entry when "binds" is missing. The check below turns that, or a
        // value of another type, into an object that can be filled.
        Json& binds = root["binds"];
        if (!binds.is_object())
            binds = Json::object();
        // Only binds that loading accepted are candidates for removal, so refused entries in the
        // object stay as they were written. The whole "binds" entry goes only when nothing is left
        // in it.
        for (const auto& [input, key] : before.binds)
            if (!settings.binds.contains(input))
                binds.erase(input);
        for (const auto& [input, key] : settings.binds)
            binds[input] = key;
        if (binds.empty())
            root.erase("binds");
    }
    std::error_code error;
    // The error is not checked here: if the folder could not be made, opening the temporary file
    // fails and is reported below.
    std::filesystem::create_directories(file.parent_path(), error);
    // The temporary file sits beside the real one, as settings.json.tmp, so the rename stays
    // within one folder and does not have to copy between file systems.
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << root.dump(4) << '\n';
        // Buffered text may reach the disk only on closing, so the stream is tested afterwards.
        // That one test covers a failed open, write or close.
        out.close();
        if (!out) {
            warnings << "Could not write the settings file " << temporary.string() << "\n";
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        // The message has to be written before the clean-up, because remove reuses `error` and
        // would overwrite the reason for the failed rename.
        warnings << "Could not write the settings file " << file.string() << ": " << error.message() << "\n";
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace LUM
