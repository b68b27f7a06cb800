#pragma once
// Start-up and shutdown: builds the game in its fixed order (the order decides
// every entity's number, which the network relies on), runs the frame loop
// and tears everything down again.

namespace LUM {

// Returns the frame loop's exit code. Errors during start-up propagate as
// exceptions; the entry point reports them.
int runGame(int argc, char** argv);

// Loads the sprite sheets, textures and music that several components share,
// from the working directory; throws naming the first file that fails.
void loadSharedAssets();

// The name of the operating system the program runs on, for the greeting.
[[nodiscard]] const char* platformName();

} // namespace LUM
