#include "app/SelfUpdate.hpp"

#include <cstdio>

namespace LUM {

void applyPendingUpdates(const std::vector<std::string>& newFiles) {
    for (const std::string& newFile : newFiles) {
        if (newFile.size() <= 4)
            continue; // ".new" alone names no base file
        const std::string base = newFile.substr(0, newFile.size() - 4);
        const std::string old = base + ".old";
        // Move the current file aside first so that the rename below never
        // has to overwrite a file that may be open elsewhere.
        std::rename(base.c_str(), old.c_str());
        std::remove(old.c_str());
        std::rename(newFile.c_str(), base.c_str());
    }
}

} // namespace LUM
