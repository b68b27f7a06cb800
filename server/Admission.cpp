/*
 * Puts each new connection through a token bucket shared by the whole server, a cap on pending
 * connections, and the limits kept per address. A refusal by the last of these goes to offence,
 * which may turn it into a ban, unless the address is banned already. handshakeOver later takes
 * the connection off both pending counts.
 */
#include "server/Server.hpp"

#include <algorithm>

// Who may connect: the accept rate, the limits of each address, and the
// offences that earn an address a ban.

namespace LUM::Server {

bool Server::mayConnect(const asio::ip::address& address, const std::string& peer) {
    const auto now = Session::Clock::now();
    const bool exempt = addressLimits.isExempt(address);
    const char* why = nullptr;
    if (!exempt) {
        // Refills for the time passed, up to one second's worth: at an acceptRate of 20, a quarter
        // of a second adds 5 tokens, and a long quiet spell leaves 20.
        acceptTokens = std::min<double>(
            config.acceptRate,
            acceptTokens + std::chrono::duration<double>(now - acceptTokensAt).count() * config.acceptRate);
        acceptTokensAt = now;
    }
    // These two refusals come from the load on the whole server, so they are not held against the
    // address as an offence.
    if (!exempt && acceptTokens < 1.0) {
        why = "too many connections a second";
    } else if (pending.load() >= config.maxPendingConnections && !exempt) {
        why = "too many connections owing a hello";
    } else {
        switch (addressLimits.connect(address, now)) {
        case AddressLimits::Verdict::Allowed:
            if (!exempt)
                acceptTokens -= 1.0;
            return true;
        case AddressLimits::Verdict::Banned:
            // Returns before offence, so that trying again while banned is not counted as another
            // one.
            metrics.refused("banned");
            log.refusal(address.to_string(), "banned", "Refused a connection from " + peer);
            return false;
        case AddressLimits::Verdict::TooManyConnections:
            why = "too many connections from one address";
            break;
        case AddressLimits::Verdict::TooManyPending:
            why = "too many connections from one address owing a hello";
            break;
        case AddressLimits::Verdict::TooFast:
            why = "connecting too often";
            break;
        }
        offence(address, why);
    }
    metrics.refused(why);
    log.refusal(address.to_string(), why, "Refused a connection from " + peer);
    return false;
}

void Server::offence(const asio::ip::address& address, const std::string& cause) {
    if (const auto ban = addressLimits.offence(address, Session::Clock::now()))
        log.line("Banned " + AddressLimits::keyOf(address).to_string() + " for " +
                 Log::seconds(std::chrono::duration_cast<std::chrono::milliseconds>(*ban)) + " after " +
                 cause);
}

void Server::handshakeOver(Session& session) {
    // Both counts drop only when finishHandshake returns true.
    if (!session.finishHandshake())
        return;
    --pending;
    addressLimits.handshakeDone(session.getAddress());
}

} // namespace LUM::Server
