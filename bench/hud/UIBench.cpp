// One frame of the heads-up display drawn into an 800 x 600 off-screen target
// with as many chat lines as fit above the toolbar and a line being typed.
// Needs a display.

#include "bench/actors/AssetFolderMain.hpp"
#include "engine/Engine.hpp"
#include "engine/Event3.hpp"
#include "hud/UI.hpp"
#include "runtime/EntitySystem.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/System/String.hpp>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <iostream>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using DrawPayload = Vesk::Event3<sf::RenderTarget*, sf::Rect<float>, float>;

void writeAssets(const fs::path& dir) {
    fs::create_directories(dir);
    sf::Image image;
    // Sixteen cells of 32 pixels in a row, 512 x 32 in all.
    image.create(16 * 32, 32, sf::Color(90, 90, 160));
    image.saveToFile((dir / "GUI_spritesheet.png").string());
    image.create(600, 48, sf::Color(60, 40, 20));
    image.saveToFile((dir / "GUI_new_frame.png").string());
    // Alpha 128 makes this image half transparent, so drawing it has to blend with what lies
    // beneath.
    image.create(193, 193, sf::Color(200, 200, 200, 128));
    image.saveToFile((dir / "minimapoverlay.png").string());
}

// Answers the "ChatMessage" request with a fixed text, which gives the display a line being typed
// without any keyboard input. It sits on the same entity as the UI component.
class Typist final : public Drovel::Component {
public:
    Typist() : Drovel::Component("Bench.Typist") {}
    void onAttached() override {
        requestMessage("ChatMessage", [](Drovel::Message& m) { m.handle(sf::String("a line being typed")); });
    }
};

void BM_UIDrawFullHistory(benchmark::State& state) {
    Drovel::EntitySystem system;
    Vesk::Engine engine(system, 255);
    system.registerComponent(LUM::Components::UI::componentName, [] { return new LUM::Components::UI(); });
    system.registerComponent("Bench.Typist", [] { return new Typist(); });
    const Drovel::EntityId entity = system.createEntity();
    system.addComponent(entity, "Bench.Typist");
    system.addComponent(entity, LUM::Components::UI::componentName);
    // The history is reached without a UI object, and Google Benchmark may call this function
    // several times, so the shared state is reset before the lines are added.
    LUM::Components::UI::resetSharedState();
    std::cout.setstate(std::ios::failbit); // the console echo is not what is measured
    const auto lines = static_cast<unsigned>(state.range(0));
    for (unsigned i = 0; i < lines; ++i) {
        system.sendGlobalMessage(
            "LUM.Chat.Message",
            std::make_tuple(i, sf::String("somebody says something of about this length")));
    }
    // Clears the failbit again. Were it left set, later output to std::cout, the benchmark's own
    // report included, would be dropped.
    std::cout.clear();
    sf::RenderTexture target;
    if (!target.create(800, 600)) {
        state.SkipWithError("no render texture");
        return;
    }
    for (auto _ : state) {
        // Each pass starts from an empty target, so the half-transparent parts do not build up
        // over earlier frames.
        target.clear();
        // A frame time of 0 keeps every line on screen for the whole run.
        system.sendGlobalMessage("LUM.Game.DrawUi", DrawPayload{&target, {0, 0, 800, 600}, 0.0f});
        target.display();
    }
    // Reports what the history holds, not what was sent, so a difference from the argument shows
    // in the results.
    state.counters["lines"] = static_cast<double>(LUM::Components::UI::getHistory().lines().size());
}
// With 0 lines the run gives the cost of the display without history; the difference from the
// 31-line run, divided by 31, approximates the cost of one line.
BENCHMARK(BM_UIDrawFullHistory)->Arg(0)->Arg(31)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return LUM::Bench::runInAssetFolder(argc, argv, "bench_hud_UI", "render textures", "ui-bench-",
                                        writeAssets);
}
