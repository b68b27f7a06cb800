/*
 * Resolves file names to the one asset folder shared by a test process. The first call to assetDir
 * builds a static Folder, which settles on a directory and may run the generator; assetPath and
 * loadPicture go through it and reuse that choice.
 */
#include "tests/assetgen/GeneratedAssets.hpp"

#include "assetgen/Generator.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace LUM::AssetGen::Testing {

namespace {

class Folder final {
public:
    Folder() {
        std::vector<std::string> candidates;
        // The environment variable is tried before the built-in path; a candidate without the
        // stamp is skipped silently.
        if (const char* fromEnvironment = std::getenv("LUMENFOLD_ASSET_DIR")) {
            candidates.emplace_back(fromEnvironment);
        }
        candidates.emplace_back(LUMENFOLD_BUILT_ASSETS);
        for (const std::string& candidate : candidates) {
            // The stamp is written only after a complete, successful run.
            if (std::filesystem::exists(std::filesystem::path(candidate) / ".generated")) {
                path = candidate;
                return;
            }
        }
        path = (std::filesystem::temp_directory_path() / ("lumenfold-assets-" + std::to_string(::getpid())))
                   .string();
        owned = true;
        std::ostringstream quiet;
        Generator(path, quiet).run();
    }
    ~Folder() {
        // Only a folder generated here is deleted, never a build's. The error code keeps
        // remove_all from throwing inside a destructor.
        if (owned) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    // A copy would delete the same folder a second time.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string path;
    bool owned = false;
};

} // namespace

const std::string& assetDir() {
    static const Folder folder;
    return folder.path;
}

std::string assetPath(const std::string& file) {
    return (std::filesystem::path(assetDir()) / file).string();
}

sf::Image loadPicture(const std::string& file) {
    sf::Image image;
    // After a failed load the test carries on with an empty image.
    EXPECT_TRUE(image.loadFromFile(assetPath(file))) << file;
    return image;
}

} // namespace LUM::AssetGen::Testing
