// The game's entry point: an error that escapes start-up or the frame loop is
// reported on standard error with status 1 instead of an abort.

#include "app/Startup.hpp"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        return LUM::runGame(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
}
