#pragma once
// Start-up and shutdown: builds the game in its fixed order (the order decides
// every entity's number, which the network relies on), runs the frame loop
// and tears everything down again.

namespace Drovel {
class EntitySystem;
}

namespace LUM {

class GameClass;

// How many snakes the world starts with.
inline constexpr int snakeCount = 24;

// Returns the frame loop's exit code. Errors during start-up propagate as
// exceptions; the entry point reports them.
int runGame(int argc, char** argv);

// Loads the sprite sheets, textures and music that several components share,
// from the working directory; throws naming the first file that fails.
void loadSharedAssets();

// The game core, the first entity after the engine's own.
GameClass* createCore(Drovel::EntitySystem& entitySystem);
// The world from "Example Chunk.png", the local character, the snakes and the
// road manager, in the order that numbers their entities the same on every
// client. The components must be registered and the shared assets loaded.
void createWorld(Drovel::EntitySystem& entitySystem);

// Gives the pages that start-up's decoded pictures left free back to the system (where the allocator
// can); called once the world is built.
void returnFreedMemory();

// The name of the operating system the program runs on, for the greeting.
[[nodiscard]] const char* platformName();

} // namespace LUM
