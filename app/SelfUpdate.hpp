#pragma once
// Pending updates: a file delivered as "<name>.new" beside the working
// directory's "<name>" replaces it at start-up.

#include <string>
#include <vector>

namespace LUM {

// Applies each "<name>.new" of the list, in order. A step that fails (a locked
// or missing file) is skipped and the next is tried, so a broken update never
// stops the game from starting.
void applyPendingUpdates(const std::vector<std::string>& newFiles);

} // namespace LUM
