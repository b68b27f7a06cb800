#pragma once
// A game server's address as typed by a player, "HOST" or "HOST:PORT", checked before anything connects.

#include <string>

namespace Vesk {

class ServerAddress final {
public:
    // Throws std::runtime_error naming the text when the host is empty or the port is not a number
    // from 1 to 65535.
    static ServerAddress parse(const std::string& text, unsigned short defaultPort);

    std::string host;
    unsigned short port = 0;
};

} // namespace Vesk
