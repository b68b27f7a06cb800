/*
 * Serves SFML's stream calls from a C file handle that stays null when opening failed or the mode
 * was not readMode; each call tests it first.
 */
#include "engine/File.hpp"

namespace Vesk {

File::File(const std::string& path, int mode, bool /*binary*/) : path(path) {
    if (mode == readMode)
        handle = std::fopen(path.c_str(), "rb");
}

File::~File() {
    if (handle)
        std::fclose(handle);
}

sf::Int64 File::read(void* data, sf::Int64 size) {
    if (!handle || size < 0)
        return -1;
    const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(size), handle);
    // Zero bytes at the end of the file is a normal result, so only the error flag turns it into
    // -1.
    if (got == 0 && std::ferror(handle))
        return -1;
    return static_cast<sf::Int64>(got);
}

sf::Int64 File::seek(sf::Int64 position) {
    if (!handle || position < 0 || fseeko(handle, static_cast<off_t>(position), SEEK_SET) != 0)
        return -1;
    return tell();
}

sf::Int64 File::tell() {
    if (!handle)
        return -1;
    return static_cast<sf::Int64>(ftello(handle));
}

sf::Int64 File::getSize() {
    if (!handle)
        return -1;
    // The size is found by seeking to the end, so the position is kept and put back for the next
    // read.
    const off_t here = ftello(handle);
    if (here < 0 || fseeko(handle, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(handle);
    fseeko(handle, here, SEEK_SET);
    return static_cast<sf::Int64>(size);
}

} // namespace Vesk
