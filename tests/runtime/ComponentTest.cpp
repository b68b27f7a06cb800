/*
 * Checks what a component does by itself and through the entity system it is attached to: its
 * blank state and printed form, sending and asking, requesting and dropping messages, and bringing
 * in a sibling. Each test builds its own system and reads the results as soon as a call returns,
 * because handlers run inside the send. Probes register their requests from the attach hook, since
 * a component without an entity may not request anything.
 */
#include "runtime/Component.hpp"

#include "runtime/EntitySystem.hpp"
#include "tests/runtime/Probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace Drovel {
namespace {

using Testing::attachProbe;
using Testing::Probe;

TEST(Component, StartsUnattachedAndPrintsItsIdentity) {
    Probe fresh("LUM.Game.Man");
    EXPECT_EQ(fresh.owner, 0u);
    EXPECT_EQ(fresh.id, 0u);
    EXPECT_EQ(fresh.entitySystem, nullptr);
    EXPECT_FALSE(fresh.destroyed);

    EntitySystem system(false);
    // Moves the entity counter to 11, so that the printed entity number cannot be mistaken for the
    // component number, which counts separately.
    for (int i = 0; i < 11; ++i)
        system.createEntity();
    system.registerComponent("LUM.Game.Man", [] { return new Probe("LUM.Game.Man"); });
    // Uses up component number 1, so the next one is #2. It was never attached, so the test still
    // owns it and deletes it directly.
    delete system.createComponent("LUM.Game.Man");
    Component* man = system.createComponent("LUM.Game.Man");
    system.addComponent(11, man);
    EXPECT_EQ(man->toString(), "Component #2 \"LUM.Game.Man\" owned by entity #11");
    std::ostringstream out;
    out << *man;
    EXPECT_EQ(out.str(), man->toString());
}

TEST(Component, SendingLeavesTheCallersMessageUntouched) {
    EntitySystem system(false);
    attachProbe(system, "answerer", [](Probe& p) { p.requestMessage("Q", [](Message& m) { m.handle(7); }); });
    Probe* asker = attachProbe(system, "asker");
    const NameId q = asker->getMessageId("Q");
    Message mine(MessageType::Plain, asker, std::string("question"));
    // The answerer calls handle(7) here too, so mine would come back handled if handlers were
    // given it and not a copy.
    asker->sendGlobalMessage(q, mine);
    EXPECT_FALSE(mine.handled);
    EXPECT_EQ(mine.sender, asker);
    EXPECT_EQ(boost::any_cast<std::string>(mine.payload), "question");

    const Message answered = asker->askGlobal(q, mine);
    EXPECT_TRUE(answered.handled);
    EXPECT_EQ(boost::any_cast<int>(answered.payload), 7);
    EXPECT_FALSE(mine.handled);
}

TEST(Component, ConvenienceFormsSendPlainMessagesFromTheComponent) {
    EntitySystem system(false);
    std::vector<std::tuple<MessageType, Component*, std::string>> seen;
    const auto record = [&seen](Message& m) {
        // A send without a payload arrives as the int 0, the others here carry strings; any_cast
        // throws on the wrong type, so the type is checked first.
        std::string payload = m.payload.type() == typeid(int)
                                  ? std::to_string(boost::any_cast<int>(m.payload))
                                  : boost::any_cast<std::string>(m.payload);
        seen.emplace_back(m.type, m.sender, payload);
    };
    Probe* target = attachProbe(system, "target", [&](Probe& p) {
        p.requestMessage("G", record);
        p.requestMessage("L", record, true);
    });
    Probe* sender = attachProbe(system, "sender");
    sender->sendGlobalMessage(sender->getMessageId("G"));
    sender->sendGlobalMessage("G", std::string("by name"));
    sender->sendMessageToEntity(target->owner, "L", std::string("to entity"));
    // A local message to the sender's own entity does not reach the target's.
    sender->sendLocalMessage("L", std::string("own"));
    target->sendLocalMessage("L", std::string("self"));

    using Seen = std::tuple<MessageType, Component*, std::string>;
    EXPECT_THAT(seen, ::testing::ElementsAre(Seen{MessageType::Plain, sender, "0"},
                                             Seen{MessageType::Plain, sender, "by name"},
                                             Seen{MessageType::Plain, sender, "to entity"},
                                             Seen{MessageType::Plain, target, "self"}));
}

TEST(Component, DroppingAGlobalMessageRequestAlsoDropsTheLocalOne) {
    EntitySystem system(false);
    int calls = 0;
    Probe* probe = attachProbe(system, "p", [&](Probe& p) {
        p.requestMessage("M", [&](Message&) { ++calls; });
        p.requestMessage(
            "M", [&](Message&) { ++calls; }, true);
    });
    // Without the local flag one call removes both requests; otherwise the local send below would
    // still raise calls to 1.
    probe->dropMessageRequest("M");
    system.sendGlobalMessage("M", 0);
    system.sendLocalMessage(probe->owner, "M", 0);
    EXPECT_EQ(calls, 0);
}

TEST(Component, AttachComponentJoinsTheSameEntity) {
    EntitySystem system(false);
    Probe* first = attachProbe(system, "first");
    auto* second = new Probe("second");
    // Attaching hands second to the system and gives it a number: made with new, it had id 0 until
    // now.
    first->attachComponent(second);
    EXPECT_EQ(second->owner, first->owner);
    EXPECT_NE(second->id, 0u);
    EXPECT_EQ(system.getEntityComponents(first->owner).size(), 2u);
}

} // namespace
} // namespace Drovel
