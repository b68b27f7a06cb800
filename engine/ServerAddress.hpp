#pragma once
// A game server's address as typed by a player, "HOST" or "HOST:PORT", checked before anything connects;
// or several of them, "HOST[:PORT], HOST[:PORT]", for a world served by more than one server.

#include <string>
#include <vector>

namespace Vesk {

class ServerAddress final {
public:
    // Throws std::runtime_error naming the text when the host is empty or the port is not a number
    // from 1 to 65535.
    static ServerAddress parse(const std::string& text, unsigned short defaultPort);
    // Addresses separated by commas, each as parse() takes it once the spaces around it are gone; text
    // without a comma is parse()'s alone. Throws std::runtime_error naming the text, and the entry at
    // fault and its place, when an entry is empty or bad.
    static std::vector<ServerAddress> parseList(const std::string& text, unsigned short defaultPort);
    // The entries of a list separated by commas, without the spaces and tabs around each (empty
    // where nothing stands between two commas).
    static std::vector<std::string> splitList(const std::string& text);

    std::string host;
    unsigned short port = 0;
};

} // namespace Vesk
