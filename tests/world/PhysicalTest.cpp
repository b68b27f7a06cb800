#include "world/Physical.hpp"

#include "runtime/EntitySystem.hpp"
#include "world/CircleCollisionShape.hpp"
#include "world/PolygonCollisionShape.hpp"
#include "world/QuadTree.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace LUM {
namespace {

using Vesk::Math::Vector3;

class PhysicalTest : public testing::Test {
protected:
    PhysicalTest() {
        system.registerComponent(Physical::registeredName, [] { return new Physical; });
    }

    // A body on its own entity, in the test's tree, with the octagon that characters use.
    Physical& body(const Vector3& at, bool inTree = true,
                   CollisionShape* shape = createOctagonShape({40, 40}, 10)) {
        const Drovel::EntityId entity = system.createEntity();
        auto* physical = static_cast<Physical*>(system.createComponent(Physical::registeredName));
        system.addComponent(entity, physical);
        physical->setShape(shape);
        if (inTree) {
            system.sendLocalMessage(entity, "SetTree", &tree);
        }
        system.sendLocalMessage(entity, "SetPosition", at);
        return *physical;
    }

    void tick(float dt) { system.sendGlobalMessage("LUM.Game.Update", dt); }

    // Declared first so that it outlives the bodies the entity system destroys.
    QuadTree tree{sf::FloatRect(0, 0, 2000, 2000), 8};
    Drovel::EntitySystem system;
};

TEST_F(PhysicalTest, MovesBySpeedOnTheUpdateMessage) {
    Physical& free = body({100, 100, 0});
    system.sendLocalMessage(free.owner, "SetSpeed", Vector3(60, 0, 0));
    tick(0.5f);
    EXPECT_EQ(free.getPosition(), Vector3(130, 100, 0));
    EXPECT_NE(free.getLeaf(), nullptr);
}

TEST_F(PhysicalTest, AStaticBodyTakesNoPushAndNoUpdates) {
    Physical& mover = body({100, 100, 0});
    Physical& wall = body({130, 100, 0});
    wall.setStatic(true);
    tick(0.0f);
    EXPECT_NEAR(mover.getPosition().x, 90, 1e-4);
    EXPECT_EQ(wall.getPosition(), Vector3(130, 100, 0));

    wall.setSpeed({10, 0, 0});
    tick(1.0f);
    EXPECT_EQ(wall.getPosition().x, 130) << "a static body must not hear the update";
    wall.setStatic(false);
    tick(1.0f);
    EXPECT_EQ(wall.getPosition().x, 140);
    wall.setStatic(true);
    wall.setStatic(true);
    tick(1.0f);
    EXPECT_EQ(wall.getPosition().x, 140);
}

TEST_F(PhysicalTest, TwoMovingBodiesShareThePush) {
    Physical& a = body({100, 100, 0});
    Physical& b = body({130, 100, 0});
    a.update(0.0f);
    EXPECT_NEAR(a.getPosition().x, 95, 1e-4);
    EXPECT_NEAR(b.getPosition().x, 135, 1e-4);
    // Now they touch; speeds are never touched by a push.
    EXPECT_EQ(a.getSpeed(), Vector3());
    EXPECT_EQ(b.getSpeed(), Vector3());
}

TEST_F(PhysicalTest, WithoutATreeOnlyThePositionIsKept) {
    Physical& loose = body({100, 100, 0}, false);
    Physical& other = body({110, 100, 0}, false);
    EXPECT_EQ(loose.getPosition(), Vector3(100, 100, 0));
    EXPECT_EQ(loose.getLeaf(), nullptr);
    loose.setSpeed({10, 0, 0});
    tick(1.0f);
    // It moves, but is never indexed and so never collides.
    EXPECT_EQ(loose.getPosition(), Vector3(110, 100, 0));
    EXPECT_EQ(other.getPosition(), Vector3(110, 100, 0));
    EXPECT_EQ(loose.getLeaf(), nullptr);
}

TEST_F(PhysicalTest, DestroyingABodyTakesItOutOfTheTree) {
    Physical& doomed = body({500, 500, 0});
    Physical& stays = body({900, 900, 0});
    ASSERT_EQ(tree.queryCircle({500, 500}, 1).size(), 1u);
    system.destroyEntity(doomed.owner);
    EXPECT_TRUE(tree.queryCircle({500, 500}, 1).empty());
    EXPECT_EQ(tree.collectAll(), std::vector<Physical*>{&stays});
}

TEST_F(PhysicalTest, ABodyOutsideTheWorldIsInsertedOnceItComesIn) {
    Physical& wanderer = body({5, 100, 0});
    EXPECT_EQ(wanderer.getLeaf(), nullptr);
    wanderer.setSpeed({100, 0, 0});
    tick(1.0f);
    EXPECT_NE(wanderer.getLeaf(), nullptr);
    EXPECT_EQ(tree.collectAll(), std::vector<Physical*>{&wanderer});
}

TEST_F(PhysicalTest, ABodyDetachedAndAttachedAgainStillResumesItsUpdates) {
    Physical& walker = body({100, 100, 0});
    const Drovel::EntityId entity = walker.owner;
    system.removeComponent(entity, &walker); // the entity system drops its requests
    walker.setStatic(true);
    system.addComponent(entity, &walker);
    walker.setStatic(false);
    walker.setSpeed({10, 0, 0});
    tick(1.0f);
    EXPECT_EQ(walker.getPosition().x, 110);
}

TEST_F(PhysicalTest, AWalkerPushesARestingBodyAheadInsteadOfPassingThroughIt) {
    // A crowd elsewhere splits the tree, so that a body left in a stale leaf drops out of the walker's
    // neighbour queries once both have moved on.
    for (int i = 0; i < 12; ++i) {
        body({100.0f + 60.0f * static_cast<float>(i), 750, 0});
    }
    Physical& walker = body({100, 250, 0}, true, createOctagonShape({140, 70}, 25));
    Physical& resting = body({400, 250, 0});
    constexpr float dt = 1.0f / 33.0f;
    for (int step = 0; step < 6 * 33; ++step) {
        walker.setSpeed({270, 0, 0});
        tick(dt);
        tree.update();
        // The walker's half width (70) and the resting body's (20), less what one step may overlap.
        ASSERT_GT(resting.getPosition().x - walker.getPosition().x, 80.0f)
            << "after " << step + 1 << " steps";
    }
    // Pushing shares the correction, so the two go on at half the walking speed.
    EXPECT_GT(resting.getPosition().x, 1000.0f);
    // The tree finds the pushed body where it is.
    const auto found = tree.queryCircle({resting.getPosition().x, resting.getPosition().y}, 1);
    EXPECT_NE(std::find(found.begin(), found.end(), &resting), found.end());
}

} // namespace
} // namespace LUM
