#include "network/channels/Core.hpp"

#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/channels/Chat.hpp"
#include "network/channels/EntitySystemAccess.hpp"
#include "network/channels/PlayerStream.hpp"
#include "network/channels/World.hpp"
#include "runtime/EntitySystem.hpp"

#include <array>
#include <boost/any.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace LUM::Network::Channels {

namespace {

// The local messages the server may deliver to an entity. The relay carries no payload of its own
// (it always delivers the int 0), so only messages whose handlers take exactly that are listed; any
// other name would let a peer poke at handlers that expect a position, a name or a pointer.
constexpr std::array<std::string_view, 1> relayedMessages = {"#REKT"};

bool isRelayed(const std::string& name) {
    for (const auto allowed : relayedMessages)
        if (name == allowed)
            return true;
    return false;
}

std::string toUtf8(const sf::String& text) {
    const auto utf8 = text.toUtf8();
    return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
}

} // namespace

void Core::handle(Packet& packet, const Endpoint& /*from*/) {
    const Messages::CoreHeader header = Messages::readCoreHeader(packet);
    if (header.messageClass == Messages::answerClass) {
        if (header.type != Messages::helloAnswerType)
            return;
        const std::uint8_t result = Messages::readHelloAnswer(packet);
        if (result == Messages::helloAccepted) {
            client->setState(Client::Accepted);
            return;
        }
        client->refused(result);
        std::printf("The server refused the connection: %s.\n", Messages::describeHelloResult(result));
        std::fflush(stdout);
        return;
    }
    if (header.messageClass != Messages::serverClass)
        return;

    switch (header.type) {
    case Messages::openChannelType: {
        const Messages::OpenChannel open = Messages::readOpenChannel(packet);
        if (open.cipher != Messages::noCipher)
            return;
        // May delete this handler: nothing below touches it.
        registerChannel(open.id, open.kind, Messages::noCipher);
        return;
    }
    case Messages::ignoredType: {
        std::uint8_t ignored = 0;
        packet >> ignored;
        return;
    }
    case Messages::entityMessageType: {
        const Messages::EntityMessage message = Messages::readEntityMessage(packet);
        const std::string name = toUtf8(message.name);
        if (!isRelayed(name))
            return;
        findEntitySystem().sendLocalMessage(message.entity, name, boost::any(0));
        return;
    }
    default:
        return;
    }
}

void Core::registerChannel(std::uint8_t id, int kind, int cipher) {
    std::printf("Registering new channel %d (%d) with cipher %d\n", id, kind, cipher);
    std::fflush(stdout);
    std::unique_ptr<MessageHandler> handler;
    if (kind == Messages::chatKind)
        handler = std::make_unique<Chat>();
    else if (kind == Messages::playerStreamKind)
        handler = std::make_unique<PlayerStream>();
    else if (kind == WorldMessages::kind)
        handler = std::make_unique<World>(client);
    else
        return;
    client->setChannel(id, std::move(handler));
}

} // namespace LUM::Network::Channels
