#pragma once
// The one place that names every component kind and entity template of the
// game. Start-up hands it to the engine's "Components" hook.

namespace Vesk {
class Engine;
}

namespace LUM {

void registerComponents(Vesk::Engine& engine);

} // namespace LUM
