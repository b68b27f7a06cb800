#pragma once
// The client's TCP socket with the two controls that SFML keeps out of reach: shutting the connection
// down, which wakes a thread blocked in receive or send on it (closing the descriptor would not, and
// would race with that thread), and a send time-out, so that a peer that stopped reading cannot hold
// a sender, and with it the send lock, for ever.

#include <SFML/Network/TcpSocket.hpp>
#include <SFML/System/Time.hpp>

namespace LUM::Network {

class TcpConnection final : public sf::TcpSocket {
public:
    // Ends both directions; blocked calls on the socket return at once. The descriptor stays open
    // until disconnect(), once no other thread uses it.
    void shutdown();
    // A blocking send that makes no progress for this long fails instead of waiting.
    void setSendTimeout(sf::Time timeout);
};

} // namespace LUM::Network
