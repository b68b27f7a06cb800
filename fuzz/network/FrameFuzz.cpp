// Fuzz target. The input is read twice: as a receive stream, cut into frames as the reader thread cuts
// it; and as records (channel byte, length byte, payload) that go straight to the channel handlers, so
// that the fuzzer reaches the handlers' readers without having to forge a CRC for every payload. The
// handlers run on a live entity system whose "LUM.Man" template and relay targets exist, as in the game.
#include "engine/Engine.hpp"
#include "network/Client.hpp"
#include "network/channels/Chat.hpp"
#include "network/channels/Core.hpp"
#include "network/channels/PlayerStream.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace {

class Bare final : public Drovel::Component {
public:
    explicit Bare(std::string name) : Component(std::move(name)) {}
};

void registerBare(Drovel::EntitySystem& entities, const char* name) {
    entities.registerComponent(name, [name] { return static_cast<Drovel::Component*>(new Bare(name)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh world per input, so that entities made by one input cannot pile up over a long run.
    Drovel::EntitySystem entities(false);
    registerBare(entities, "LUM.Game.Man");
    registerBare(entities, "LUM.Physical");
    registerBare(entities, "LUM.Game.Tree");
    entities.registerTemplate("LUM.Man", {"LUM.Game.Man", "LUM.Physical"});
    Vesk::Engine engine(entities, 255);
    for (int i = 0; i < 16; ++i)
        entities.addComponent(entities.createEntity(), "LUM.Game.Tree");

    LUM::Network::Client client;
    LUM::Network::Channels::Core core(&client);
    LUM::Network::Channels::PlayerStream stream;
    LUM::Network::Channels::Chat chat;
    LUM::Network::MessageHandler* handlers[] = {&core, &stream, &chat};

    const auto deliver = [&](LUM::Network::Packet& packet) {
        try {
            handlers[packet.getChannel() % 3]->handle(packet, client.getServer());
        } catch (const std::exception&) {
            // What the client does too: the packet is lost, nothing else.
        }
    };

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        LUM::Network::Packet packet;
        std::size_t frameSize = 0;
        const auto result = LUM::Network::Packet::extract(rest, packet, frameSize);
        if (result == LUM::Network::Packet::Extract::Incomplete)
            break;
        rest.remove_prefix(frameSize);
        if (result == LUM::Network::Packet::Extract::Ok)
            deliver(packet);
    }

    for (std::size_t at = 0; at + 2 <= size;) {
        LUM::Network::Packet packet;
        packet.setChannel(data[at]);
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        for (std::size_t i = 0; i < length; ++i)
            packet << data[at + 2 + i];
        at += 2 + length;
        deliver(packet);
    }
    return 0;
}
