// A fresh directory under the system's temporary folder, removed with its
// contents when the test ends.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace LUM::Server::Test {

class TempDir final {
public:
    TempDir() {
        std::random_device random;
        path = std::filesystem::temp_directory_path() / ("lumenfold-server-test-" + std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] std::string file(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

} // namespace LUM::Server::Test
