#pragma once
// Directory listing with shell-style patterns ("*.new"), for the start-up self-update.

#include <string>
#include <vector>

namespace Vesk {

class FileSystem final {
public:
    // Regular files whose name matches the fnmatch pattern, sorted. For dir "." (or "") the names come
    // bare ("a.png.new"); otherwise joined to dir ("assets/a.png.new"). recursive descends into
    // sub-directories and matches the pattern against the file name. A missing or unreadable directory
    // gives an empty list.
    [[nodiscard]] static std::vector<std::string> scanDirectory(const std::string& dir,
                                                                const std::string& pattern, bool recursive);
};

} // namespace Vesk
