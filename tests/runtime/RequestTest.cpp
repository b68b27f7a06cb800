/*
 * Checks how requests get their messages: the order of delivery, answers, changes and destructions
 * made while a delivery runs, and freezing. Most of it works through the fixture, whose listeners
 * log their label on "Tick", so the log shows who ran and in what order. Freezing a name does not
 * stop deliveries; it holds back changes to the requests for that name, and destructions, until
 * the thaw applies them. In a thread-safe system a freeze also keeps other threads out until the
 * holder thaws the name.
 */
#include "runtime/EntitySystem.hpp"
#include "tests/runtime/Probe.hpp"

#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace Drovel {
namespace {

// The probe, its fixture and helpers (tests/runtime/Probe.hpp).
using namespace Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets up listeners for "Tick" and sends it to them. Labels are given in the order of
// registration, so with equal priorities the log shows them reversed: {"A", "B", "C"} logs C, B,
// A.
class RequestTest : public RuntimeTest {
protected:
    // One probe per label, each on its own entity, each logging its label on "Tick".
    std::vector<Probe*> listeners(std::initializer_list<const char*> labels) {
        std::vector<Probe*> probes;
        for (const char* label : labels)
            probes.push_back(attachProbe(
                system, label, [this, label](Probe& p) { p.requestMessage("Tick", logTo(log, label)); }));
        // The pointers do not own the probes: the system deletes them, so one whose entity has
        // been destroyed must not be used again.
        return probes;
    }
    void tick() {
        Message message;
        system.sendGlobalMessage(tickId(), message);
    }
    // Registers the name on first use and gives the same number after that, so it works before
    // there is any listener.
    NameId tickId() { return system.getId(RequestType::MessageName, "Tick"); }
};

TEST_F(RequestTest, DeliveryIsByAscendingPriorityAndNewestFirstAmongEquals) {
    auto probes = listeners({"A", "B", "C"});
    tick();
    EXPECT_THAT(log, ElementsAre("C", "B", "A"));

    log.clear();
    // Requests start at priority 0, so 5 moves C from the front to the end.
    probes[2]->changeRequestPriority(tickId(), 5);
    tick();
    EXPECT_THAT(log, ElementsAre("B", "A", "C"));

    // Moving onto an occupied priority puts the moved entry before the one already there.
    log.clear();
    probes[0]->changeRequestPriority(tickId(), 5);
    // Now B is at -3 and A and C share 5. A arrived there last and so precedes C, which gives B,
    // A, C.
    probes[1]->changeRequestPriority(tickId(), -3);
    tick();
    EXPECT_THAT(log, ElementsAre("B", "A", "C"));

    // Priorities also order the local list.
    log.clear();
    const EntityId e = system.createEntity();
    std::vector<Probe*> local;
    for (const char* label : {"x", "y", "z"})
        local.push_back(attachProbe(
            system, label, [&, label](Probe& p) { p.requestMessage("Poke", logTo(log, label), true); }, e));
    // Newest first would give z, y, x; raising z from 0 to 1 puts it behind the other two.
    local[2]->changeRequestPriority(system.getId(RequestType::MessageName, "Poke"), 1);
    system.sendLocalMessage(e, "Poke", 0);
    EXPECT_THAT(log, ElementsAre("y", "x", "z"));
}

TEST_F(RequestTest, AnAnswerStopsTheDeliveryAndNamesTheAnsweringComponent) {
    auto probes = listeners({"late"});
    Probe* answerer = attachProbe(system, "answerer", [&](Probe& p) {
        // This request is newer than the one of "late" and runs before it, so handling the message
        // here keeps "late" out of the log.
        p.requestMessage("Tick", [&](Message& m) {
            log.push_back("answerer");
            m.handle(42);
        });
    });
    Probe* asker = attachProbe(system, "asker");
    const Message answer = asker->askGlobal("Tick");
    EXPECT_THAT(log, ElementsAre("answerer"));
    EXPECT_TRUE(answer.handled);
    // The answer no longer names the asker: the sender is now the component whose handler
    // answered.
    EXPECT_EQ(answer.sender, answerer);
    EXPECT_EQ(boost::any_cast<int>(answer.payload), 42);

    // Nobody answering: the question comes back as it was sent.
    const Message unanswered = asker->askGlobal("Nobody", std::string("q"));
    EXPECT_FALSE(unanswered.handled);
    EXPECT_EQ(unanswered.sender, asker);
    EXPECT_EQ(boost::any_cast<std::string>(unanswered.payload), "q");
}

TEST_F(RequestTest, ADeliveryDoesNotSeeChangesMadeDuringIt) {
    auto probes = listeners({"first", "second"});
    int newcomerCalls = 0;
    // "second" runs first (newest first): it registers a newcomer and drops "first".
    probes[1]->requestMessage("Tick", [&](Message&) {
        // Makes the change on the first tick only. On the second one the newcomer is the newest
        // and runs before this handler, so newcomerCalls is already 1.
        if (newcomerCalls == 0 && log.size() == 0) {
            attachProbe(system, "newcomer",
                        [&](Probe& p) { p.requestMessage("Tick", [&](Message&) { ++newcomerCalls; }); });
            probes[0]->dropMessageRequest("Tick");
        }
        log.push_back("changer");
    });
    tick();
    // "first" still runs although its request was dropped, and the newcomer does not: the delivery
    // works from the list as it stood at the start.
    EXPECT_THAT(log, ElementsAre("changer", "second", "first"));
    EXPECT_EQ(newcomerCalls, 0);

    log.clear();
    tick();
    EXPECT_EQ(newcomerCalls, 1);
    EXPECT_THAT(log, ElementsAre("changer", "second"));
}

TEST_F(RequestTest, AComponentDestroyedDuringADeliveryIsSkippedAndDeletedAfterIt) {
    bool deleted = false;
    auto* victim = new Probe(
        "victim", [&](Probe& p) { p.requestMessage("Tick", logTo(log, "victim")); }, &deleted);
    system.addComponent(system.createEntity(), victim);
    attachProbe(system, "killer", [&](Probe& p) {
        p.requestMessage("Tick", [&](Message&) {
            // The victim registered first and so comes last, which means its turn is still ahead
            // when it is destroyed here. It must then be passed over, not called.
            victim->destroy();
            EXPECT_FALSE(deleted) << "deleted while the delivery still held its entry";
            log.push_back("killer");
        });
    });
    // Destroying oneself from one's own handler is safe too.
    attachProbe(system, "suicidal", [&](Probe& p) {
        p.requestMessage("Tick", [&p, this](Message&) {
            p.destroy();
            // Reading p after destroy() works because the deletion waits until the delivery is
            // over.
            log.push_back("suicidal " + p.name);
        });
    });
    tick();
    EXPECT_THAT(log, ElementsAre("suicidal suicidal", "killer"));
    EXPECT_TRUE(deleted);
}

TEST_F(RequestTest, SendersAndTargetsAreChecked) {
    auto probes = listeners({"A"});
    Message fromNobody;
    // A message may have no sender at all, but one that names a sender needs it to be attached, as
    // the detached probe shows below.
    EXPECT_NO_THROW(system.sendGlobalMessage(tickId(), fromNobody));
    // Sending a name that nobody has requested is no error.
    EXPECT_NO_THROW(system.sendGlobalMessage("Unheard", 0));

    Component* detached = probes[0];
    // Leaves the probe alive but without an owner, and in the hands of the test, for the checks
    // that follow.
    system.removeComponent(detached->owner, detached);
    Message fromDetached(MessageType::Plain, detached);
    EXPECT_EQ(errorOf([&] { system.sendGlobalMessage(tickId(), fromDetached); }),
              "Invalid sender for global message");
    const EntityId e = system.createEntity();
    system.destroyEntity(e);
    EXPECT_EQ(errorOf([&] { system.sendLocalMessage(e, "Tick", 0); }),
              "Can't send a message to a non-existant entity");
    EXPECT_EQ(errorOf([&] { detached->requestMessage("Tick", [](Message&) {}); }),
              "Can't register a request from an invalid component");
    EXPECT_EQ(errorOf([&] {
                  detached->requestMessage(
                      "Tick", [](Message&) {}, true);
              }),
              "Can't register a local request from a component that isn't attached to an entity");
    Probe* attached = attachProbe(system, "attached");
    // An empty handler is turned away when it is registered, not when the first message arrives.
    EXPECT_EQ(errorOf([&] { attached->requestMessage("Tick", RequestHandler{}); }),
              "Can't register a request without a handler for \"Tick\"");
    EXPECT_EQ(errorOf([&] { detached->dropMessageRequest("Tick"); }),
              "Can't remove a request from an invalid component");
    EXPECT_EQ(errorOf([&] { detached->dropMessageRequest("Tick", true); }),
              "Can't remove a request from an invalid component");
    // No entity owns it since its removal above, so the system would not delete it.
    delete detached;
}

TEST(ComponentRequest, HearsAtOnceAboutEveryExistingMatchButNeverItself) {
    // Declared before the system, because the handler keeps a reference to it and still gets
    // removal notices during the teardown.
    std::vector<Component*> heard;
    EntitySystem system(false);
    std::vector<Component*> existing;
    for (int i = 0; i < 3; ++i)
        existing.push_back(attachProbe(system, "LUM.Physical"));
    // Has the same name as the component it asks for, so it would match its own request if it were
    // not left out.
    Probe* requester = attachProbe(system, "LUM.Physical", [&](Probe& p) {
        p.requestComponent("LUM.Physical", [&](Message& m) {
            // Each call starts unanswered, even after an earlier call answered.
            EXPECT_FALSE(m.handled);
            if (m.type == MessageType::ComponentAdded)
                heard.push_back(m.sender);
            // An answer ends an ordinary delivery. Here each existing match gets a notice of its
            // own, so all three still arrive.
            m.handle(0);
        });
    });
    EXPECT_EQ(heard, existing);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), requester), 0);
}

TEST_F(RequestTest, FrozenRequestChangesAndDestructionsWaitForTheThaw) {
    auto probes = listeners({"A", "B", "doomed"});
    system.freeze(tickId());
    system.freeze(tickId());
    EXPECT_TRUE(system.isFrozen(tickId()));
    EXPECT_TRUE(system.isFrozen());

    listeners({"late"});
    // "late" has just asked for "Tick" as well, so a new request, a priority change, a drop and a
    // destruction are all waiting now.
    probes[1]->changeRequestPriority(tickId(), -1);
    probes[0]->dropMessageRequest("Tick");
    const EntityId doomed = probes[2]->owner;
    system.destroyEntity(doomed);
    // A second destruction of the same entity while frozen must not fail at the thaw.
    system.destroyEntity(doomed);
    EXPECT_TRUE(system.isValid(doomed));
    tick();
    // While frozen, messages still go out, to the old list in its old order.
    EXPECT_THAT(log, ElementsAre("doomed", "B", "A"));

    // Twice frozen without thread-safe mode counts once.
    system.unfreeze(tickId());
    EXPECT_FALSE(system.isFrozen());
    EXPECT_FALSE(system.isValid(doomed));
    log.clear();
    tick();
    // All the waiting work is done: B at -1 comes before "late" at 0, A has dropped its request
    // and "doomed" is gone.
    EXPECT_THAT(log, ElementsAre("B", "late"));
    EXPECT_EQ(errorOf([&] { system.unfreeze(tickId()); }), "Tried to unfreeze a request that wasn't frozen!");
    EXPECT_EQ(errorOf([&] { system.unfreeze(9999); }), "Tried to unfreeze a request that wasn't frozen!");
}

TEST_F(RequestTest, FreezingOneNameDefersDestructionsUntilEveryNameThaws) {
    const NameId a = system.getId(RequestType::MessageName, "a");
    const NameId b = system.getId(RequestType::MessageName, "b");
    bool deleted = false;
    auto* victim = new Probe("victim", {}, &deleted);
    system.addComponent(system.createEntity(), victim);
    system.freeze(a);
    system.freeze(b);
    // The victim has no requests under either name; a single frozen name anywhere is enough to
    // hold its destruction back. Asking twice must still delete it once.
    system.destroyComponent(victim);
    system.destroyComponent(victim);
    system.unfreeze(a);
    EXPECT_FALSE(deleted);
    system.unfreeze(b);
    EXPECT_TRUE(deleted);
}

TEST_F(RequestTest, WorkQueuedByAComponentDeletedBeforeTheThawIsDropped) {
    auto probes = listeners({"A"});
    Probe* leaving = probes[0];
    system.freeze(tickId());
    leaving->requestMessage("Tick", logTo(log, "queued"));
    leaving->changeRequestPriority(tickId(), 3);
    // Detaching is not held back by the freeze: it takes effect now, while the two changes above
    // are still waiting.
    system.removeComponent(leaving->owner, leaving);
    // Detached, so it is deleted at once; its queued work must not reach it at the thaw.
    system.destroyComponent(leaving);
    system.unfreeze(tickId());
    tick();
    // The empty log covers the original listener as well as the queued one.
    EXPECT_THAT(log, IsEmpty());
}

TEST(RequestLifetime, DestroyingTheSystemWhileFrozenStillDeletesEverything) {
    bool deleted = false;
    {
        EntitySystem system(false);
        const EntityId e = system.createEntity();
        system.addComponent(e, new Probe("p", {}, &deleted));
        // This name is not thawed again, so the destruction that waits for it is left to the
        // destructor of the system.
        system.freeze(system.getId(RequestType::MessageName, "Left frozen"));
        system.destroyEntity(e);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST_F(RequestTest, ThreadSafeFreezeMakesASecondThreadWait) {
    // The system of the fixture is not in thread-safe mode, so this test needs its own.
    EntitySystem safe(true);
    const NameId name = safe.getId(RequestType::MessageName, "Shared");
    safe.freeze(name);
    // Freezing again from the holding thread would wait for ever: it is refused instead.
    EXPECT_THROW(safe.freeze(name), std::system_error);

    std::promise<void> started;
    auto other = std::async(std::launch::async, [&] {
        started.set_value();
        safe.freeze(name);
        // Only the holder may thaw.
        safe.unfreeze(name);
    });
    // Waits until the other thread is running and about to freeze, so that the timeout below is
    // not just a slow thread start.
    started.get_future().wait();
    // Running into the timeout is the expected result: the other thread is still held up in
    // freeze().
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(safe.isFrozen(name));
    // Lets the other thread go on with its own freeze and thaw; get() then waits for it to finish
    // and would pass on an exception from it.
    safe.unfreeze(name);
    other.get();
    EXPECT_FALSE(safe.isFrozen());

    safe.freeze(name);
    auto intruder = std::async(std::launch::async, [&] { safe.unfreeze(name); });
    // The refusal is thrown in the other thread; the future carries it over and get() throws it
    // here.
    EXPECT_THROW(intruder.get(), std::system_error);
    // The refused thaw changed nothing, so this thread still holds the name and has to give it up.
    safe.unfreeze(name);
}

} // namespace
} // namespace Drovel
