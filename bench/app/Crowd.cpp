/*
 * Simulates walking players by building network packets and handing them straight to the stream
 * handler, then measures how long their pixels alone take to draw. A walker's position is computed
 * from its index and a time, so no walking state is stored beyond the homes and the time each next
 * move is due. join fills both lists and has to run before feed, which indexes them. The pixel
 * timing is separate: it copies the vertices of characters already drawn and replays them in a
 * plain loop.
 */
#include "bench/app/Crowd.hpp"

#include "actors/LabelPage.hpp"
#include "actors/Man.hpp"
#include "actors/ManOverlay.hpp"
#include "app/GameClass.hpp"
#include "network/Messages.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace Bench {

// Sums user and system time, so a caller takes the difference of two readings. For example, 1.6 s
// of user and 0.7 s of system time give 1 + 1.3 = 2.3.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Crowd::join(Vesk::Math::Vector3 local) {
    layOut(local);
    // The handler prints a line per player; the bench's output has no room for 200 of them.
    std::fflush(stdout);
    // Keeps the real output open under a second descriptor, since the dup2 below points descriptor
    // 1 at /dev/null.
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // Ids start at 1, and feed derives them from the index in the same way, so its moves reach the
    // players announced here.
    for (int i = 0; i < count; ++i) {
        const auto id = static_cast<std::uint32_t>(i + 1);
        LUM::Network::Packet packet = LUM::Network::Messages::playerInfo(
            channel, id, "Walker" + std::to_string(id), place(i, 0.0).first, false);
        stream.handle(packet, from);
    }
    // Lines still buffered must go out while descriptor 1 is /dev/null, or they would appear on
    // the restored output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    next.assign(static_cast<std::size_t>(count), 0.0);
    // Spreads the first moves evenly over one interval: with 200 players they are 1/2200 s apart,
    // and the last is due just before 1/11 s.
    for (int i = 0; i < count; ++i) {
        next[static_cast<std::size_t>(i)] = static_cast<double>(i) / (count * movesPerSecond);
    }
}

void Crowd::feed() {
    const double now = static_cast<double>(clock.getElapsed()) / 1e6;
    for (int i = 0; i < count; ++i) {
        double& due = next[static_cast<std::size_t>(i)];
        // Catches up after a slow frame: a walker due at 0 and fed at 0.2 s sends moves for 0,
        // 0.091 and 0.182 s, each placed at its due time and not at the present.
        while (due <= now) {
            const auto [position, speed] = place(i, due);
            LUM::Network::Packet packet = LUM::Network::Messages::relayedPlayerMove(
                channel, static_cast<std::uint32_t>(i + 1), position, speed);
            stream.handle(packet, from);
            ++moves;
            due += 1.0 / movesPerSecond;
        }
    }
}

// The crowd fills the start view (1600 x 1200 world units about the camera) on a grid of homes
// 76 x 100 apart, each walker circling its own. The homes whose circle would reach the local player
// are left out (the grid grows instead), so that nobody shoves it off its place: the camera, and so
// the scene behind the crowd, stay those of the game without a crowd.
void Crowd::layOut(Vesk::Math::Vector3 local) {
    homes.clear();
    // Comes to 230 units, which keeps a walker at least 150 from the local player even at the
    // nearest point of its circle.
    constexpr float clearance = radius + 150.0f;
    // Counts homes kept, not cells tried. For 200 players 20 cells lie too close, so 220 cells, or
    // 11 rows, are used.
    for (int cell = 0; static_cast<int>(homes.size()) < count; ++cell) {
        const int column = cell % 20;
        const int row = cell / 20;
        const float x = local.x - 720.0f + static_cast<float>(column) * 76.0f;
        const float y = local.y - 560.0f + static_cast<float>(row % 12) * 100.0f + 1200.0f * (row / 12);
        if (std::hypot(x - local.x, y - local.y) > clearance) {
            homes.emplace_back(x, y);
        }
    }
}

// The speed is the derivative of the position: 270 / 80 = 3.375 radians a second, about 1.86 s a
// lap. At angle 0 the walker is 80 to the right of its home, moving at (0, 270). The 0.7 per index
// keeps neighbours out of step.
std::pair<Vesk::Math::Vector3, Vesk::Math::Vector3> Crowd::place(int i, double t) const {
    const sf::Vector2f home = homes[static_cast<std::size_t>(i)];
    const double turn = walkSpeed / radius;
    const double angle = turn * t + i * 0.7;
    const auto c = static_cast<float>(std::cos(angle));
    const auto s = static_cast<float>(std::sin(angle));
    return {Vesk::Math::Vector3(home.x + radius * c, home.y + radius * s, 0),
            Vesk::Math::Vector3(-walkSpeed * s, walkSpeed * c, 0)};
}

void timeCrowdPixels(const LUM::GameClass& core, int frames) {
    std::vector<std::vector<sf::Vertex>> characters;
    std::vector<sf::Vertex> all;
    const sf::Texture* atlas = nullptr;
    for (const LUM::Man* man : LUM::Man::getCharacters()) {
        std::size_t count = 0;
        const sf::Vertex* quads = man->getDrawnQuads(count);
        if (!man->isLocal() && count > 0) {
            characters.emplace_back(quads, quads + count);
            all.insert(all.end(), quads, quads + count);
            // One texture serves for the whole crowd, so both ways of drawing rely on the
            // characters sharing an atlas.
            atlas = man->getAtlasTexture();
        }
    }
    const LUM::ManOverlay* overlay = LUM::ManOverlay::get();
    const sf::Texture* page = LUM::LabelPage::get().getTexture();
    // Without a drawn crowd, an overlay or a label page there is nothing to replay, and nothing is
    // printed.
    if (atlas == nullptr || overlay == nullptr || page == nullptr) {
        return;
    }
    const sf::VertexArray labels = overlay->getDrawnLabels();
    sf::RenderTarget& target = *core.getWindow();
    // The cast is unchecked and needs the core's target to be a real window, because display is
    // not part of RenderTarget.
    auto& window = static_cast<sf::RenderWindow&>(target);
    enum class Draw { Nothing, CallPerCharacter, OneCall };
    // Divides by frames, which must therefore be above zero: 300 frames in 1.5 s print as 5000 us
    // each.
    const auto run = [&](const char* what, Draw draw) {
        target.setView(core.getWorldView());
        const double cpuBefore = cpuSeconds();
        const Vesk::Time::Clock wall;
        for (int i = 0; i < frames; ++i) {
            target.clear(sf::Color(40, 120, 40));
            if (draw == Draw::OneCall) {
                target.draw(all.data(), all.size(), sf::Quads, sf::RenderStates(atlas));
            } else if (draw == Draw::CallPerCharacter) {
                for (const std::vector<sf::Vertex>& quads : characters) {
                    target.draw(quads.data(), quads.size(), sf::Quads, sf::RenderStates(atlas));
                }
            }
            // Labels go out in a single call in both crowd runs, so those differ only in how the
            // characters are submitted.
            if (draw != Draw::Nothing) {
                target.draw(labels, sf::RenderStates(page));
            }
            window.display();
        }
        const double seconds = static_cast<double>(wall.getElapsed()) / 1e6;
        std::printf("  %-34s %7.0f us a frame, %7.0f us of CPU a frame\n", what, seconds / frames * 1e6,
                    (cpuSeconds() - cpuBefore) / frames * 1e6);
    };
    // Assumes four bytes a pixel: 2048 x 1024 gives 8 MB.
    const auto megabytes = [](const sf::Texture& t) {
        return static_cast<double>(t.getSize().x) * t.getSize().y * 4 / (1024.0 * 1024.0);
    };
    std::printf(
        "  crowd's pixels alone: %zu characters, %zu quads, %zu label triangles; character atlas %ux%u "
        "(%.1f MB), label page %ux%u (%.1f MB)\n",
        characters.size(), all.size() / 4, labels.getVertexCount() / 3, atlas->getSize().x,
        atlas->getSize().y, megabytes(*atlas), page->getSize().x, page->getSize().y, megabytes(*page));
    // This first run is the baseline to subtract from the two below.
    run("  the cleared window alone", Draw::Nothing);
    run("  a call per character", Draw::CallPerCharacter);
    run("  one call for all", Draw::OneCall);
    target.clear(sf::Color::Black);
    window.display();
}

} // namespace Bench
