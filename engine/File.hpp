#pragma once
// A file opened for reading, usable wherever SFML reads from a stream (textures, music, sheets).
// Opening never throws: operator! tells whether it failed.

#include <SFML/System/InputStream.hpp>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Vesk {

class File final : public sf::InputStream {
public:
    static constexpr int readMode = 0;

    // mode 0 opens for reading; no other mode exists, so any other value fails to open. binary is kept
    // for callers written for platforms that translate line ends; files here are always read as bytes.
    File(const std::string& path, int mode = readMode, bool binary = true);
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] bool operator!() const { return handle == nullptr; }
    [[nodiscard]] bool isOpen() const { return handle != nullptr; }
    [[nodiscard]] const std::string& getPath() const { return path; }

    // The sf::InputStream protocol: -1 on error or when the file is not open.
    sf::Int64 read(void* data, sf::Int64 size) override;
    sf::Int64 seek(sf::Int64 position) override;
    sf::Int64 tell() override;
    sf::Int64 getSize() override;

private:
    std::string path;
    std::FILE* handle = nullptr;
};

} // namespace Vesk
