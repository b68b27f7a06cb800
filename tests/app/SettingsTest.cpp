// The remembered settings, the name prompt that offers the remembered name,
// and where the client looks for its assets.

#include "app/Settings.hpp"

#include "app/AssetFolder.hpp"
#include "app/NamePrompt.hpp"
#include "tests/app/ScopedEnv.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace LUM {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own, named by process and test so that runs side by side
// do not meet. The suites for the settings and for the asset folder are both aliases of this
// class.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lumenfold-settings-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Creates the parent folders too, so a test can plant a file several levels down in one call.
    // It works in binary, as read does, so that texts can be compared byte for byte.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = dir / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir;
};

using SettingsTest = TempFolder;

TEST_F(SettingsTest, WhatIsSavedIsReadBackAndAMissingFileGivesTheDefaultsSilently) {
    const fs::path file = dir / "config" / "lumenfold" / "settings.json";
    std::ostringstream warnings;
    // Nothing exists at this path yet, as on a first start, so there is nothing to warn about.
    EXPECT_EQ(loadSettings(file, warnings), Settings{});
    EXPECT_EQ(warnings.str(), "");

    Settings saved;
    // A letter outside ASCII has to survive the trip through the file.
    saved.name = "Åsa";
    saved.server = "192.168.1.20:4000, backup.example";
    saved.musicVolume = 35;
    // Zero is an allowed value for the volume and the frame limit, so it must come back without a
    // warning.
    saved.effectsVolume = 0;
    saved.fps = 0;
    saved.binds = {{"Jump", "J"}, {"Run", "RShift"}};
    ASSERT_TRUE(saveSettings(file, saved, warnings)) << warnings.str();
    // A finished save leaves no temporary file beside the settings.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    EXPECT_EQ(loadSettings(file, warnings), saved);
    EXPECT_EQ(warnings.str(), "");
}

TEST_F(SettingsTest, EachBadValueIsNamedOnceWithTheFileAndTakesItsDefault) {
    struct Case {
        const char* text;
        const char* named; // a piece of the one warning
    };
    // Each text has one bad value: out of range, of the wrong type, not a whole number, or
    // malformed. In a list of servers, one bad or empty address costs the whole entry, and the
    // warning gives its place in the list, such as 2 of 3.
    const Case cases[] = {
        {R"({"name": "Ann", "musicVolume": 250})", R"("musicVolume" is 250)"},
        {R"({"name": "Ann", "effectsVolume": -1})", R"("effectsVolume" is -1)"},
        {R"({"name": "Ann", "fps": "fast"})", R"("fps" is "fast")"},
        {R"({"name": "Ann", "musicVolume": 50.5})", R"("musicVolume" is 50.5)"},
        {R"({"name": "Ann", "server": "host:99999"})",
         R"("server" is "host:99999", whose port 99999 is out of range (1 to 65535))"},
        {R"({"name": "Ann", "server": "host:abc"})",
         R"("server" is "host:abc", whose port "abc" is not a number)"},
        {R"({"name": "Ann", "server": "my host"})",
         R"("server" is "my host", which has a space in the host)"},
        {R"({"name": "Ann", "server": 42})", R"("server" is 42, not a text in quotes)"},
        {R"({"name": "Ann", "server": "a.example, b.example:70000"})",
         R"("server" is "a.example, b.example:70000", whose address 2 of 2, "b.example:70000", is refused: )"
         R"(its port 70000 is out of range (1 to 65535))"},
        {R"({"name": "Ann", "server": "a.example,, b.example"})",
         R"("server" is "a.example,, b.example", whose address 2 of 3 is empty)"},
        {R"({"name": "Ann", "server": "my host, b.example"})",
         R"(whose address 1 of 2, "my host", is refused: it has a space in the host)"},
        {R"({"name": "Ann", "binds": {"Jump": "NoSuchKey"}})", R"("binds.Jump" is "NoSuchKey")"},
        {R"({"name": "Ann", "binds": {"Fly": "F"}})", R"("Fly", which is no input)"},
        {R"({"name": "two words"})", R"("name" is "two words", which has a space (a name is one word))"},
        {R"({"name": ""})", R"("name" is "", which is empty)"},
    };
    for (const Case& c : cases) {
        const fs::path file = write("settings.json", c.text);
        std::ostringstream warnings;
        const Settings loaded = loadSettings(file, warnings);
        const std::string said = warnings.str();
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.named), std::string::npos) << c.text << " gave: " << said;
        // A warning is one line, so a single line break means that the bad value was reported once
        // and nothing else was.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // The good values stay; the bad one is the default.
        Settings expected;
        // The last two cases alone have "name" in the expected piece. There the name itself is
        // refused, so it keeps its default; in the others Ann must come through.
        if (std::string(c.named).find("name") == std::string::npos)
            expected.name = "Ann";
        EXPECT_EQ(loaded, expected) << c.text;
        // Reading never rewrites the file.
        EXPECT_EQ(read(file), c.text);
    }
}

TEST_F(SettingsTest, ANewNameIsSavedAloneAndTheNextStartHasNothingToSay) {
    const fs::path file = dir / "lumenfold" / "settings.json";
    std::ostringstream warnings;
    Settings changed;
    changed.name = "Ann";
    // The lumenfold folder does not exist yet, so the save has to create it.
    ASSERT_TRUE(saveSettings(file, changed, warnings)) << warnings.str();
    // Just the value that differs from the defaults is written. Comparing parsed JSON leaves
    // spacing and line breaks out of the test.
    EXPECT_EQ(nlohmann::json::parse(read(file)), nlohmann::json::parse(R"({"name": "Ann"})"));
    EXPECT_EQ(loadSettings(file, warnings), changed);
    EXPECT_EQ(warnings.str(), "");
    // An empty server is no server: neither a warning nor anything to write.
    write("lumenfold/settings.json", R"({"name": "Ann", "server": ""})");
    EXPECT_EQ(loadSettings(file, warnings), changed);
    EXPECT_EQ(warnings.str(), "");
}

// The save starts from what the file already holds and changes the entries that were set. Were it
// to write the loaded settings alone, a mistyped port or key would vanish before the player could
// correct it.
TEST_F(SettingsTest, ASaveKeepsTheEntriesItCouldNotUseAsThePlayerWroteThem) {
    const std::string text = R"({"name": "two words", "server": "host:99999", "musicVolume": 250,
        "fps": 30, "binds": {"Jump": "NoSuchKey", "Run": "RShift", "Fly": "F"}, "colour": "blue"})";
    const fs::path file = write("settings.json", text);
    std::ostringstream warnings;
    Settings settings = loadSettings(file, warnings);
    // The refused name gives way here because a new one is set. The server and the volume were
    // refused as well but are not touched, so their text must stay.
    settings.name = "Ann";
    settings.binds["Up"] = "I";
    ASSERT_TRUE(saveSettings(file, settings, warnings));
    // The expected file is the old one with two changes: the bad binds and the unknown "colour"
    // entry stay next to the new Up.
    nlohmann::json expected = nlohmann::json::parse(text);
    expected["name"] = "Ann";
    expected["binds"]["Up"] = "I";
    EXPECT_EQ(nlohmann::json::parse(read(file)), expected);

    // A file that does not parse is never replaced by a save.
    const fs::path broken = write("broken.json", R"({"name": "Ann",)");
    std::ostringstream said;
    // The settings are sound, but merging them needs the old content, so the save gives up with
    // false and a reason.
    EXPECT_FALSE(saveSettings(broken, settings, said));
    EXPECT_EQ(read(broken), R"({"name": "Ann",)");
    EXPECT_NE(said.str().find("does not parse"), std::string::npos) << said.str();
}

TEST_F(SettingsTest, AFileThatDoesNotParseGivesOneWarningAndTheDefaults) {
    // These are JSON that breaks off, valid JSON that is a list and not an object, and an empty
    // file. Unlike a missing file, an empty one does bring a warning.
    for (const char* text : {R"({"name": "Ann",)", "[1, 2]", ""}) {
        const fs::path file = write("settings.json", text);
        std::ostringstream warnings;
        EXPECT_EQ(loadSettings(file, warnings), Settings{}) << text;
        const std::string said = warnings.str();
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(read(file), text);
    }
}

TEST_F(SettingsTest, AFolderThatCannotBeWrittenIsReportedNotThrown) {
    // A plain file stands where a parent folder is needed, so the folders cannot be created.
    const fs::path blocker = write("blocker", "a file where a folder should be");
    std::ostringstream warnings;
    EXPECT_FALSE(saveSettings(blocker / "lumenfold" / "settings.json", Settings{}, warnings));
    EXPECT_NE(warnings.str().find("settings"), std::string::npos);
}

TEST(SettingsPathTest, ConfigHomeThenHome) {
    Testing::ScopedEnv env;
    env.set("HOME", "/home/ann");
    env.set("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(settingsPath(), fs::path("/tmp/cfg/lumenfold/settings.json"));
    env.set("XDG_CONFIG_HOME", "relative/cfg"); // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(settingsPath(), fs::path("/home/ann/.config/lumenfold/settings.json"));
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(settingsPath(), fs::path("/home/ann/.config/lumenfold/settings.json"));
    // XDG_CONFIG_HOME is already cleared, so no folder is left to build on and the path is empty.
    // A caller has to expect that.
    env.set("HOME", nullptr);
    EXPECT_EQ(settingsPath(), fs::path());
}

TEST(NamePromptTest, TheRememberedNameIsOfferedAndReturnKeepsIt) {
    struct Case {
        const char* input;
        const char* remembered;
        const char* name;
        // Tells a name that the player typed or confirmed from one taken because the input had
        // ended.
        bool fromPlayer;
    };
    // The first word of a line is the name. A blank line accepts the remembered name, or brings
    // the question again if there is none; the end of the input accepts it without an answer from
    // the player.
    const Case cases[] = {
        {"Bob\n", "", "Bob", true},
        {"  Bob  the second\n", "", "Bob", true}, // one word
        {"\n", "Ann", "Ann", true},               // Return keeps the remembered name
        {"Bob\n", "Ann", "Bob", true},
        {"", "Ann", "Ann", false},      // no input at all (a desktop launcher): at once
        {"\n\nCid\n", "", "Cid", true}, // nothing to keep: asked again
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        const GivenName given = askUserName(in, out, c.remembered);
        EXPECT_EQ(given.name, c.name) << c.input;
        EXPECT_EQ(given.fromPlayer, c.fromPlayer) << c.input;
        EXPECT_NE(out.str().find("Please enter your preferred username: "), std::string::npos);
        // The offer must appear exactly when a name is remembered. Each such case uses Ann, so the
        // sentence can be fixed.
        EXPECT_EQ(out.str().find("Last time you played as Ann; press Return to keep that name.") !=
                      std::string::npos,
                  *c.remembered != '\0')
            << out.str();
    }
    // With no input and no remembered name, the login name is the last resort.
    std::istringstream closed("");
    std::ostringstream out;
    EXPECT_EQ(askUserName(closed, out, "").name, loginName());
}

using AssetFolderTest = TempFolder;

// The order of the candidates is the order of preference. The installed share is found from the
// program's own path: prefix/bin/lumenfold leads to prefix/share/lumenfold.
TEST_F(AssetFolderTest, TheWorkingFolderThenLumenfoldDataThenTheInstalledShare) {
    const fs::path working = dir / "working", data = dir / "data",
                   program = dir / "prefix" / "bin" / "lumenfold";
    const fs::path share = dir / "prefix" / "share" / "lumenfold";
    // The data and share folders do not exist yet, so the list must name them without looking at
    // the disk.
    fs::create_directories(working);
    const auto folders = AssetFolder::candidates(working, data.string(), program);
    ASSERT_EQ(folders, (std::vector<fs::path>{working, data, share}));
    // An empty data folder or program path adds no candidate.
    EXPECT_EQ(AssetFolder::candidates(working, "", {}), std::vector<fs::path>{working});

    EXPECT_THROW((void)AssetFolder::find(folders, "map.png"), std::runtime_error);
    // EXPECT_THROW does not hand over the exception, so a second call catches it to check that the
    // message names each folder tried.
    try {
        (void)AssetFolder::find(folders, "map.png");
    } catch (const std::runtime_error& error) {
        for (const fs::path& folder : folders)
            EXPECT_NE(std::string(error.what()).find(folder.string()), std::string::npos) << error.what();
    }
    // The file is planted from the last candidate to the first. Later folders keep their copy, so
    // each find has to prefer the earlier folder and not merely the one that has the file.
    write("prefix/share/lumenfold/map.png", "x");
    EXPECT_EQ(AssetFolder::find(folders, "map.png"), share);
    write("data/map.png", "x");
    EXPECT_EQ(AssetFolder::find(folders, "map.png"), data);
    write("working/map.png", "x");
    EXPECT_EQ(AssetFolder::find(folders, "map.png"), working);
}

} // namespace
} // namespace LUM
