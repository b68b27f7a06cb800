#pragma once
// The engine's network client connected to a stand-in server, for what the actors send on the world
// channel. openWorld() gives the client the world channel as a server that opens it does; without it
// the client is one whose server never opened the channel. sent() lists what reached the server on the
// world channel since the last call.

#include "engine/Engine.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/WorldMessages.hpp"
#include "network/channels/World.hpp"
#include "runtime/EntitySystem.hpp"
#include "tests/network/LoopbackPeer.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace LUM::Testing {

class ConnectedClient {
public:
    explicit ConnectedClient(Drovel::EntitySystem& entitySystem)
        : engine(entitySystem, 255), client(peer.endpoint()) {
        client.connect("ann");
        peer.accept();
        engine.addService(&client);
        if (!peer.nextFrame())
            throw std::runtime_error("ConnectedClient: no hello");
    }
    ~ConnectedClient() {
        client.disconnect();
        engine.removeService<Network::Client>();
    }
    ConnectedClient(const ConnectedClient&) = delete;
    ConnectedClient& operator=(const ConnectedClient&) = delete;

    void openWorld() {
        client.setChannel(Network::WorldMessages::channel,
                          std::make_unique<Network::Channels::World>(&client));
    }

    // The payloads, in order. A keep-alive sent after them marks the end, so nothing is waited for in vain.
    std::vector<std::string> sent() {
        const Network::Packet marker = Network::Messages::keepAlive();
        client.send(marker);
        std::vector<std::string> payloads;
        while (const auto frame = peer.nextFrame()) {
            if (frame->getChannel() == marker.getChannel() && frame->getPayload() == marker.getPayload())
                return payloads;
            if (frame->getChannel() == Network::WorldMessages::channel)
                payloads.push_back(frame->getPayload());
        }
        throw std::runtime_error("ConnectedClient: the marker never came");
    }

    Vesk::Engine engine;
    Network::Testing::LoopbackPeer peer;
    Network::Client client;
};

} // namespace LUM::Testing
