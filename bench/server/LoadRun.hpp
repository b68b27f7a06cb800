// One run of the load tool at one bot count: connects the bots, warms up, measures, waits for the
// last relays, checks what each bot was owed and prints the report (see LoadBot.cpp for what the
// figures mean).
#pragma once

#include "bench/server/ProcessWatch.hpp"
#include "bench/server/Walker.hpp"

#include <asio/ip/tcp.hpp>
#include <string>
#include <vector>

namespace LUM::LoadBot {

struct Settings final {
    // One server, or several of one world, which the bots are dealt to in turn.
    std::vector<asio::ip::tcp::endpoint> servers;
    unsigned threads = 2;
    double warmup = 3;
    double seconds = 10;
    std::vector<std::string> serverPids;
    std::vector<const ProcessWatch*> watched; // the servers --server-pid names
    bool spin = false;
    const WalkMap* map = nullptr;
    // The map picture, whose trees a soak fells.
    std::string mapPath;
    float nearWidth = 1600, nearHeight = 1200;
    float farWidth = 5800, farHeight = 5400;
    // Every `check`th bot checks what it hears; the others read it and let it go. Checking costs the
    // tool several times what the server spends on a relay, so with thousands of bots it is the tool
    // that runs out of cores first.
    unsigned check = 1;
    // Soak only: a bot leaves and another joins every `churn` seconds; each bot fells a tree every
    // `fell` seconds.
    bool soak = false;
    double churn = 3;
    double fell = 120;
    // Seconds between two roads a bot lays or takes up on its own tile (0: none).
    double roads = 0;
    // Seconds between a bot starting and stopping to chop a tree within reach (0: none).
    double chop = 0;
    // How far from the start, in world units, the bots walk when they are not spread.
    double roam = 250;
};

struct Result final {
    bool ok = false;        // the goal held
    bool connected = false; // the server accepted at least one bot
};

// Runs `botCount` bots (more in a soak, as bots leave and others join) against `settings.servers`,
// showing progress on stderr and the report on stdout. Returns when every bot thread has ended.
[[nodiscard]] Result run(unsigned botCount, const Settings& settings);

} // namespace LUM::LoadBot
