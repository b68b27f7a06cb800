/*
 * Walks a directory, collects the regular files that match a pattern and returns them sorted, each
 * with the path prefix built up on the way down. Directories that cannot be opened are passed over
 * without an error.
 */
#include "engine/FileSystem.hpp"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>

namespace Vesk {

namespace {

void scan(const std::filesystem::path& dir, const std::string& prefix, const std::string& pattern,
          bool recursive, std::vector<std::string>& out) {
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error)
        return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            // is_directory follows links, so linked directories are excluded here; a link to a
            // parent would otherwise make the descent circle.
            if (recursive && !it->is_symlink(typeError))
                scan(it->path(), prefix + name + "/", pattern, recursive, out);
            continue;
        }
        // With FNM_PERIOD a leading dot must be matched literally: "*.new" takes "a.new" but not
        // ".a.new".
        if (it->is_regular_file(typeError) && ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
            out.push_back(prefix + name);
    }
}

} // namespace

std::vector<std::string> FileSystem::scanDirectory(const std::string& dir, const std::string& pattern,
                                                   bool recursive) {
    std::vector<std::string> found;
    const bool bare = dir.empty() || dir == "." || dir == "./";
    std::string prefix;
    // "assets" and "assets/" both give the prefix "assets/".
    if (!bare)
        prefix = dir.back() == '/' ? dir : dir + "/";
    scan(bare ? std::filesystem::path(".") : std::filesystem::path(dir), prefix, pattern, recursive, found);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace Vesk
