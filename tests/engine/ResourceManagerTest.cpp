// The shared asset stores: the first load under a name is the one kept, a failed load stores nothing and
// says which file failed, and a name never loaded gives null. The stores live for the process, so each
// case uses names of its own.

#include "engine/ResourceManager.hpp"

#include "tests/engine/GraphicsContext.hpp"

#include <SFML/Audio/OutputSoundFile.hpp>
#include <SFML/Graphics/Image.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using LUM::ResourceManager;

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        LumenfoldTest::holdGraphicsContext();
        dir = fs::temp_directory_path() / ("lumenfold-resources-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        picture("small.png", 40, 20);
        picture("large.png", 80, 60);
        tune("short.wav", 11025);
        tune("long.wav", 44100);
    }
    void TearDown() override { fs::remove_all(dir); }

    void picture(const char* name, unsigned width, unsigned height) {
        sf::Image image;
        image.create(width, height, sf::Color::Green);
        ASSERT_TRUE(image.saveToFile(path(name)));
    }
    void tune(const char* name, std::size_t samples) {
        sf::OutputSoundFile file;
        ASSERT_TRUE(file.openFromFile(path(name), 22050, 1));
        const std::vector<sf::Int16> silence(samples, 0);
        file.write(silence.data(), silence.size());
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(ResourceManagerTest, KeepsTheFirstLoadStoresNothingOnFailureAndKnowsNoOtherName) {
    // For each kind: a load of the first file, one of a second file under the same name, a load of a
    // file that does not exist, and whether what a name holds came from the first file.
    const struct {
        const char* kind;
        std::function<void(const std::string&, const std::string&)> load;
        std::function<bool(const std::string&)> stored;
        std::function<bool(const std::string&)> isFirst;
        const char* first;
        const char* second;
    } kinds[] = {
        {"sprite sheet",
         [](const std::string& n, const std::string& p) { ResourceManager::loadSpritesheet(n, p, 2, 1); },
         [](const std::string& n) { return ResourceManager::getSpritesheet(n) != nullptr; },
         [](const std::string& n) {
             return ResourceManager::getSpritesheet(n)->getSize() == sf::Vector2u(20, 20);
         },
         "small.png", "large.png"},
        {"texture", [](const std::string& n, const std::string& p) { ResourceManager::loadTexture(n, p); },
         [](const std::string& n) { return ResourceManager::getTexture(n) != nullptr; },
         [](const std::string& n) {
             return ResourceManager::getTexture(n)->getSize() == sf::Vector2u(40, 20);
         },
         "small.png", "large.png"},
        {"music", [](const std::string& n, const std::string& p) { ResourceManager::loadMusic(n, p); },
         [](const std::string& n) { return ResourceManager::getMusic(n) != nullptr; },
         [](const std::string& n) {
             return ResourceManager::getMusic(n)->getDuration() == sf::seconds(0.5f);
         },
         "short.wav", "long.wav"},
    };
    for (const auto& k : kinds) {
        const std::string name = std::string("Test::") + k.kind;
        k.load(name, path(k.first));
        k.load(name, path(k.second));
        ASSERT_TRUE(k.stored(name)) << k.kind;
        EXPECT_TRUE(k.isFirst(name)) << k.kind << ": the second load must not replace the first";

        const std::string missing = path("absent.png");
        try {
            k.load(name + " missing", missing);
            ADD_FAILURE() << k.kind << ": loading a missing file must throw";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "ResourceManager::load - Failed to load from " + missing)
                << k.kind;
        }
        EXPECT_FALSE(k.stored(name + " missing")) << k.kind;
        // A file that exists but is no picture or sound at all fails the same way.
        const std::string garbage = path("garbage.png");
        std::ofstream(garbage) << "not an asset";
        EXPECT_THROW(k.load(name + " garbage", garbage), std::runtime_error) << k.kind;
        EXPECT_FALSE(k.stored(name + " garbage")) << k.kind;

        EXPECT_FALSE(k.stored("never loaded")) << k.kind;
    }
}

} // namespace
