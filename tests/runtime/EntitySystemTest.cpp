/*
 * Takes an entity system through the life of its entities and components: numbering, factories and
 * templates, attaching and detaching, the notices sent on both, and destruction started from
 * inside handlers and hooks. Watcher probes request notices about a component name, the handlers
 * write to a log or counter, and the test reads that after each call. A component belongs to the
 * test until it is attached; from then on the system deletes it, unless removeComponent hands it
 * back. Flags set by the probe destructor show when a deletion really happened.
 */
#include "runtime/EntitySystem.hpp"

#include "tests/runtime/Probe.hpp"

#include <deque>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace Drovel {
namespace {

// The probe, its fixture and helpers (tests/runtime/Probe.hpp).
using namespace Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds factories for A and B to the shared fixture, so that tests and templates can make these by
// name. The probes they make have no attach hook and request nothing, so whatever appears in the
// log comes from probes a test set up itself.
class EntitySystemTest : public RuntimeTest {
protected:
    void SetUp() override {
        system.registerComponent("A", [] { return new Probe("A"); });
        system.registerComponent("B", [] { return new Probe("B"); });
    }
};

TEST_F(EntitySystemTest, NumbersStartAtOneAdvanceIndependentlyAndAreNeverReused) {
    EXPECT_EQ(system.getId(RequestType::MessageName, "x"), 1u);
    EXPECT_EQ(system.getId(RequestType::MessageName, "x"), 1u);
    // The same text in the other table is another name, from the same counter.
    EXPECT_EQ(system.getId(RequestType::ComponentName, "x"), 2u);
    // A lookup registers nothing: it gives 0 for an unknown name and uses up no number, which is
    // why "y" gets 3 next.
    EXPECT_EQ(system.findId(RequestType::MessageName, "never"), 0u);
    EXPECT_EQ(system.getId(RequestType::MessageName, "y"), 3u);

    // Names have reached 3 by now, yet the first entity and the first component are both 1: names,
    // entities and components each have their own counter.
    const EntityId first = system.createEntity();
    Component* a = system.createComponent("A");
    Component* b = system.createComponent("B");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(b->id, 2u);
    EXPECT_EQ(a->entitySystem, &system);
    EXPECT_EQ(a->owner, 0u);
    system.addComponent(first, a);
    system.addComponent(first, b);

    system.destroyEntity(first);
    EXPECT_FALSE(system.isValid(first));
    // An unattached component has owner 0, so 0 must not pass as an entity.
    EXPECT_FALSE(system.isValid(0));
    EXPECT_EQ(system.getEntityCount(), 0u);
    // The count is back to 0 but the numbering goes on with 2, so an id kept from the destroyed
    // entity cannot come to mean a new one.
    EXPECT_EQ(system.createEntity(), 2u);
    EXPECT_EQ(system.getEntityCount(), 1u);
    EXPECT_EQ(errorOf([&] { system.destroyEntity(first); }), "Can't destroy a non-existant entity");
}

TEST_F(EntitySystemTest, RegistrationErrorsKeepTheFirstFactoryAndTemplatesAreReplacedSilently) {
    EXPECT_EQ(errorOf([&] { system.registerComponent("A", [] { return new Probe("A2"); }); }),
              "Registered components must have unique names");
    // The refused factory would have made a component named A2, so the name shows which of the two
    // is in place.
    Component* a = system.createComponent("A");
    EXPECT_EQ(a->name, "A");
    delete a;

    EXPECT_EQ(errorOf([&] { system.createComponent("Nope"); }), "Can't create a non-existant component");
    // Registering this factory succeeds; the mismatch between the registered name and the
    // product's own name is reported when a component is created.
    system.registerComponent("Liar", [] { return new Probe("Truth"); });
    EXPECT_EQ(errorOf([&] { system.createComponent("Liar"); }),
              "The factory function for Liar creates components of type Truth");

    system.registerTemplate("T", {"A"});
    // The second list replaces the first one whole and is not merged with it, and a name listed
    // twice gives two components.
    system.registerTemplate("T", {"B", "B"});
    const EntityId e = system.instantiateTemplate("T");
    EXPECT_EQ(system.getEntityComponents(e, "B").size(), 2u);
    EXPECT_THAT(system.getEntityComponents(e, "A"), IsEmpty());
    EXPECT_EQ(errorOf([&] { system.instantiateTemplate("None"); }),
              "Can't instantiate a template that doesn't exist");
}

TEST_F(EntitySystemTest, TemplateNamingAnUnknownComponentLeavesThePartialEntityAlive) {
    system.registerTemplate("Broken", {"A", "Missing", "B"});
    EXPECT_EQ(errorOf([&] { system.instantiateTemplate("Broken"); }),
              "Can't create a non-existant component");
    // Components are attached in the order listed: A is in place when "Missing" throws, and B is
    // not reached. The caller gets no id back, but the entity is the first of this system, so it
    // is number 1.
    EXPECT_TRUE(system.isValid(1));
    EXPECT_EQ(system.getEntityComponents(1).size(), 1u);
}

TEST_F(EntitySystemTest, EntityOperationsRejectDeadAndUnknownEntities) {
    const EntityId dead = system.createEntity();
    system.destroyEntity(dead);
    // Each call below that is given this probe must refuse it without taking ownership, so the
    // test deletes it itself after the loop.
    auto* loose = new Probe("A");
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { system.finalizeEntity(dead); }, "Can't finalize a non-existant entity"},
        {[&] { system.addComponent(dead, loose); }, "Can't add a component to a non-existant entity"},
        {[&] { system.addComponent(0, loose); }, "Can't add a component to a non-existant entity"},
        // The component made by name for a dead entity must not leak (the sanitizer build checks).
        {[&] { system.addComponent(dead, "A"); }, "Can't add a component to a non-existant entity"},
        {[&] { system.removeComponent(dead, loose); }, "Can't remove a component from a non-existant entity"},
        {[&] { (void)system.getEntityComponents(dead); },
         "Can't check for components on a non-existant entity"},
        {[&] { system.destroyEntity(99); }, "Can't destroy a non-existant entity"},
    };
    // The table covers three kinds of bad number: one that was destroyed, 0, and 99, which was not
    // handed out. None of them may get past the check.
    for (const auto& [operation, text] : cases)
        EXPECT_EQ(errorOf(operation), text);
    delete loose;
}

TEST_F(EntitySystemTest, AComponentBelongsToOneEntityAndCanBeDetachedAndAttachedAgain) {
    const EntityId e = system.createEntity();
    const EntityId other = system.createEntity();
    Component* a = system.createComponent("A");
    system.addComponent(e, a);
    // Having an owner is what rules out another add, even when that owner is the same entity.
    EXPECT_EQ(errorOf([&] { system.addComponent(e, a); }), "Can't add a component to several entities");
    EXPECT_EQ(errorOf([&] { system.addComponent(other, a); }), "Can't add a component to several entities");
    EXPECT_EQ(errorOf([&] { system.removeComponent(other, a); }),
              "Can't remove a component from an entity that doesn't contain it");

    // Hands the component back alive with owner 0, which is what lets another entity take it
    // below.
    system.removeComponent(e, a);
    EXPECT_EQ(a->owner, 0u);
    // The name's entry stays, with an empty list.
    EXPECT_THAT(system.getEntityComponents(e, "A"), IsEmpty());
    system.addComponent(other, a);
    EXPECT_THAT(system.getEntityComponents(other), ElementsAre(a));
}

TEST_F(EntitySystemTest, GetEntityComponentsGroupsByNameAndCopies) {
    const EntityId e = system.createEntity();
    Component* a1 = system.createComponent("A");
    Component* b = system.createComponent("B");
    Component* a2 = system.createComponent("A");
    system.addComponent(e, a1);
    system.addComponent(e, b);
    system.addComponent(e, a2);
    // The result goes name by name, not in the order of attaching, which was a1, b, a2. Within one
    // name the order of attaching is kept.
    EXPECT_THAT(system.getEntityComponents(e), ElementsAre(a1, a2, b));
    EXPECT_THAT(system.getEntityComponents(e, "A"), ElementsAre(a1, a2));
    EXPECT_THAT(system.getEntityComponents(e, "Never"), IsEmpty());
}

TEST_F(EntitySystemTest, NoticesReachOwnLocalRequestsButNeverOwnGlobalOnes) {
    // A watcher elsewhere hears every A globally.
    attachProbe(system, "W", [&](Probe& p) {
        p.requestComponent("A", [&](Message& m) {
            log.push_back(std::string("watcher ") +
                          (m.type == MessageType::ComponentAdded ? "added" : "removed"));
        });
    });
    const EntityId e = system.createEntity();
    // The hook runs before the component is announced, so its requests are already in place when
    // its own notice goes out. The local one hears that notice; the global one leaves out its own
    // component.
    auto* a = new Probe("A", [&](Probe& p) {
        p.requestComponent("A", logTo(log, "own global"));
        p.requestComponent(
            "A",
            [&](Message& m) {
                // A notice carries no data of its own, only a null payload; its sender is the
                // component that was added or removed.
                EXPECT_TRUE(m.payload.type() == typeid(std::nullptr_t));
                log.push_back(m.sender == &p ? "own local" : "local other");
            },
            true);
    });
    system.addComponent(e, a);
    EXPECT_THAT(log, ElementsAre("watcher added", "own local"));

    log.clear();
    // A second A on the same entity: the first hears it through both of its requests.
    system.addComponent(e, new Probe("A"));
    // Global requests are served newest first, so the one of a comes before the older watcher.
    // Local requests follow after the global ones.
    EXPECT_THAT(log, ElementsAre("own global", "watcher added", "local other"));

    log.clear();
    system.destroyComponent(a);
    // The local request of a does not hear the removal of a itself, and the second A has no
    // requests, so only the watcher logs.
    EXPECT_THAT(log, ElementsAre("watcher removed"));
}

TEST_F(EntitySystemTest, DestroyingANeverAttachedComponentDeletesItSilently) {
    attachProbe(system, "W", [&](Probe& p) { p.requestComponent("A", logTo(log, "notice")); });
    bool deleted = false;
    // A watcher for this very name is listening, so the silence comes from the probe having no
    // entity to be removed from.
    system.destroyComponent(new Probe("A", {}, &deleted));
    EXPECT_TRUE(deleted);
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(EntitySystemTest, RequiredComponentsDecideWhetherAnEntitySurvivesFinalization) {
    system.registerComponent("Needy", [] {
        return new Probe("Needy", [](Probe& p) {
            // The last argument makes the requirement local: an A on some other entity would not
            // meet it.
            p.requireComponent(
                "A", [](Message&) {}, true);
        });
    });
    system.registerTemplate("Lonely", {"Needy"});
    system.registerTemplate("Complete", {"Needy", "A"});

    // The entity was number 1. Failing finalization destroys it, and the caller gets 0 in place of
    // an id.
    EXPECT_EQ(system.instantiateTemplate("Lonely"), 0u);
    EXPECT_FALSE(system.isValid(1));
    // Needy is attached before A here, so the requirement can only be judged once the whole list
    // is in place.
    EXPECT_NE(system.instantiateTemplate("Complete"), 0u);

    // An entry that became empty still counts as present.
    const EntityId e = system.createEntity();
    Component* a = system.createComponent("A");
    system.addComponent(e, a);
    system.addComponent(e, "Needy");
    system.removeComponent(e, a);
    delete a;
    EXPECT_TRUE(system.finalizeEntity(e));
    EXPECT_TRUE(system.isValid(e));
}

TEST_F(EntitySystemTest, RemovalNoticeHandlersMayTearDownTheEntityBeingDestroyed) {
    bool aDeleted = false;
    bool bDeleted = false;
    const EntityId e = system.createEntity();
    system.addComponent(e, new Probe("A", {}, &aDeleted));
    system.addComponent(e, new Probe("B", {}, &bDeleted));
    attachProbe(system, "W", [&](Probe& p) {
        p.requestComponent("A", [&](Message& m) {
            // destroyEntity throws for an entity that is gone, so the handler asks first. The
            // outer destruction is still under way at this point, and each component must be
            // deleted once, whichever of the two calls gets to it.
            if (m.type == MessageType::ComponentRemoved && system.isValid(m.sender->owner))
                system.destroyEntity(m.sender->owner);
        });
    });
    system.destroyEntity(e);
    EXPECT_TRUE(aDeleted);
    EXPECT_TRUE(bDeleted);
    EXPECT_FALSE(system.isValid(e));
    // What remains is the entity of the watcher.
    EXPECT_EQ(system.getEntityCount(), 1u);
}

TEST_F(EntitySystemTest, AnAttachHookMayDestroyItsOwnComponentOrEntity) {
    for (const bool wholeEntity : {false, true}) {
        const char* what = wholeEntity ? "its entity" : "its component";
        int added = 0;
        attachProbe(system, "W", [&](Probe& w) {
            w.requestComponent("A", [&](Message& m) { added += m.type == MessageType::ComponentAdded; });
        });
        bool deleted = false;
        const auto destroy = [&](Probe& p) {
            if (wholeEntity)
                system.destroyEntity(p.owner);
            else
                system.destroyComponent(&p);
        };
        const EntityId e = system.createEntity();
        // The hook runs inside this call, so the probe is already deleted when it returns. From
        // here on only the flag may be looked at, not the probe.
        system.addComponent(e, new Probe("A", destroy, &deleted));
        EXPECT_TRUE(deleted) << what;
        // A component already gone is never announced: a listener would keep a pointer to freed memory.
        EXPECT_EQ(added, 0) << what;
        // Stops the test on a mismatch, because asking a dead entity for its components would
        // throw.
        ASSERT_EQ(system.isValid(e), !wholeEntity) << what;
        if (!wholeEntity) {
            EXPECT_THAT(system.getEntityComponents(e, "A"), IsEmpty());
        }
    }
}

TEST_F(EntitySystemTest, ATemplateWhoseEntityIsDestroyedWhileItFillsGivesZeroAndLeaksNothing) {
    // A deque keeps its elements in place when it grows at the end, so the pointer given to each
    // probe stays good. A vector<bool> has no bool elements to point to.
    std::deque<bool> deleted;
    system.registerComponent("C", [&deleted] {
        deleted.push_back(false);
        return new Probe("C", {}, &deleted.back());
    });
    system.registerTemplate("T", {"C", "C", "C"});
    attachProbe(system, "W", [&](Probe& w) {
        w.requestComponent("C", [&](Message& m) {
            // Strikes on the first C that is announced, while the template still has two more to
            // fill in.
            if (m.type == MessageType::ComponentAdded && system.isValid(m.sender->owner))
                system.destroyEntity(m.sender->owner);
        });
    });
    const std::size_t entities = system.getEntityCount();
    EXPECT_EQ(system.instantiateTemplate("T"), 0u);
    EXPECT_EQ(system.getEntityCount(), entities);
    // Holds for however many were made: one created after the entity died has no owner to delete
    // it, so the template code must.
    EXPECT_THAT(deleted, ::testing::Each(true));
}

TEST(EntitySystemLifetime, DestructionDeletesEveryAttachedComponentAndSendsRemovalNotices) {
    bool aDeleted = false;
    bool bDeleted = false;
    int removals = 0;
    {
        // The inner scope ends the system before the flags are read. Flags and counter stand
        // outside it because destructors and handlers still write to them during the teardown.
        EntitySystem system(false);
        const EntityId e = system.createEntity();
        system.addComponent(e, new Probe("A", {}, &aDeleted));
        system.addComponent(e, new Probe("B", {}, &bDeleted));
        // Created after e, so it outlives e's destruction and hears it.
        attachProbe(system, "W", [&](Probe& p) {
            // The existing A is reported at once as added, which adds 0; its removal during the
            // teardown adds the 1 expected below.
            p.requestComponent("A", [&](Message& m) { removals += m.type == MessageType::ComponentRemoved; });
        });
    }
    EXPECT_TRUE(aDeleted);
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(removals, 1);
}

} // namespace
} // namespace Drovel
