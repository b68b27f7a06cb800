#pragma once
// The engine's own component, on the engine's entity: it answers "Vesk.Get.Engine" with the engine's
// address and passes "Vesk.Music.Add" and "Vesk.Music.Play" to the engine's music. It finds the engine
// through Engine::getSingleton(), so a message that arrives after the engine is gone does nothing.

#include "runtime/Component.hpp"

namespace Vesk {

class EngineComponent final : public Drovel::Component {
public:
    static constexpr const char* componentName = "Vesk.Engine";

    EngineComponent();
    void onAttached() override;
};

} // namespace Vesk
