#pragma once
// Where the client finds its assets. The working folder comes first, so that
// a game run from its asset folder (and the "<name>.new" updates delivered
// there) keeps working; then the folder LUMENFOLD_DATA names; then the
// installed share/lumenfold beside the program's bin/ folder.

#include <filesystem>
#include <string>
#include <vector>

namespace LUM::AssetFolder {

// The folders to look in, in order: `working`, `dataVariable` (when not empty),
// and `program`'s ../share/lumenfold (when `program` is known).
[[nodiscard]] std::vector<std::filesystem::path> candidates(const std::filesystem::path& working,
                                                            const std::string& dataVariable,
                                                            const std::filesystem::path& program);

// The first candidate that holds `marker`; throws std::runtime_error naming
// every folder looked in when none does.
[[nodiscard]] std::filesystem::path find(const std::vector<std::filesystem::path>& folders,
                                         const std::string& marker);

// This program's own file, from /proc/self/exe; empty when unknown.
[[nodiscard]] std::filesystem::path program();

} // namespace LUM::AssetFolder
