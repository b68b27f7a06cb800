/*
 * Locates the asset folder by probing an ordered list of places for one marker file. The path from
 * program() fits the last argument of candidates(), and find() walks the resulting list in order,
 * so an earlier folder wins over a later one.
 */
#include "app/AssetFolder.hpp"

#include <stdexcept>
#include <system_error>

namespace LUM::AssetFolder {

std::vector<std::filesystem::path> candidates(const std::filesystem::path& working,
                                              const std::string& dataVariable,
                                              const std::filesystem::path& program) {
    std::vector<std::filesystem::path> folders{working};
    if (!dataVariable.empty())
        folders.emplace_back(dataVariable);
    // Two parents up drops the file name and its folder: /usr/bin/lumenfold gives
    // /usr/share/lumenfold.
    if (!program.empty())
        folders.push_back(program.parent_path().parent_path() / "share" / "lumenfold");
    return folders;
}

std::filesystem::path find(const std::vector<std::filesystem::path>& folders, const std::string& marker) {
    std::string looked;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        // With an error code, a folder that is missing or unreadable counts as no match instead of
        // throwing, so the search goes on.
        if (std::filesystem::is_regular_file(folder / marker, error))
            return folder;
        looked += (looked.empty() ? "" : ", ") + folder.string();
    }
    throw std::runtime_error("The game's assets were not found: no " + marker + " in " + looked +
                             " (LUMENFOLD_DATA may name the folder that holds them)");
}

std::filesystem::path program() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self;
}

} // namespace LUM::AssetFolder
