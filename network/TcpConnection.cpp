/*
 * Applies two system socket calls to the descriptor that SFML holds; both do nothing while there
 * is no socket, which the handle -1 stands for.
 */
#include "network/TcpConnection.hpp"

#include <sys/socket.h>
#include <sys/time.h>

namespace LUM::Network {

void TcpConnection::shutdown() {
    const sf::SocketHandle handle = getHandle();
    if (handle != -1)
        ::shutdown(handle, SHUT_RDWR);
}

void TcpConnection::setSendTimeout(sf::Time timeout) {
    const sf::SocketHandle handle = getHandle();
    if (handle == -1)
        return;
    const auto micros = timeout.asMicroseconds();
    timeval value{};
    // Whole seconds and the rest: 1.5 s gives 1 and 500,000.
    value.tv_sec = static_cast<time_t>(micros / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

} // namespace LUM::Network
