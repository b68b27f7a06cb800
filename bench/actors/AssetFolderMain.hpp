#pragma once
// The main() of a benchmark program that draws: it needs an X display, and its benchmarks load their
// pictures from the working directory, so they run in a fresh temporary folder that `writeAssets` fills
// first and that is removed after the run. Shared by the actor and the heads-up display benchmarks.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace LUM::Bench {

// `program` and `needs` make the refusal without a display ("<program>: needs an X display (<needs>)");
// the folder's name is `folderPrefix` and the process id, so that runs side by side do not meet.
inline int runInAssetFolder(int argc, char** argv, const char* program, const char* needs,
                            const char* folderPrefix, void (*writeAssets)(const std::filesystem::path&)) {
    namespace fs = std::filesystem;
    if (!std::getenv("DISPLAY")) {
        std::cerr << program << ": needs an X display (" << needs << "); set DISPLAY\n";
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
    writeAssets(dir);
    fs::current_path(dir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(dir);
    return 0;
}

} // namespace LUM::Bench
