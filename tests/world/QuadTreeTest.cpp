#include "world/QuadTree.hpp"

#include "world/CircleCollisionShape.hpp"
#include "world/FinalLeaf.hpp"
#include "world/Physical.hpp"
#include "world/SplittableLeaf.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace LUM {
namespace {

using Vesk::Math::Vector3;

// Bodies outside any entity system: enough for the tree, which reads only position, radius and leaf.
class QuadTreeTest : public testing::Test {
protected:
    Physical& add(float x, float y, float radius = 10, QuadTree* into = nullptr) {
        auto body = std::make_unique<Physical>();
        body->setShape(new CircleCollisionShape(radius));
        body->setTree(into != nullptr ? into : &tree);
        body->setPosition({x, y, 0});
        bodies.push_back(std::move(body));
        return *bodies.back();
    }

    static const std::vector<Physical*>& objectsOf(const QuadTree::Leaf* leaf) {
        if (const auto* s = dynamic_cast<const SplittableLeaf*>(leaf)) {
            return s->getObjects();
        }
        return dynamic_cast<const FinalLeaf*>(leaf)->getObjects();
    }

    // Every stored body is listed by exactly the leaf its own field names, and nowhere else.
    void expectConsistent() {
        const std::vector<Physical*> all = tree.collectAll();
        const std::set<Physical*> unique(all.begin(), all.end());
        EXPECT_EQ(unique.size(), all.size()) << "a body is stored twice";
        for (const auto& body : bodies) {
            if (body->getLeaf() == nullptr) {
                EXPECT_EQ(unique.count(body.get()), 0u);
                continue;
            }
            const auto& list = objectsOf(body->getLeaf());
            EXPECT_EQ(std::count(list.begin(), list.end(), body.get()), 1);
        }
    }

    QuadTree tree{sf::FloatRect(0, 0, 900, 900), 8};
    std::vector<std::unique_ptr<Physical>> bodies;
};

TEST_F(QuadTreeTest, TenBodiesSplitTheLeafOnTheNextUpdate) {
    for (int i = 0; i < 10; ++i) {
        add(50.0f + 30.0f * static_cast<float>(i), 100);
    }
    const SplittableLeaf& root = tree.getRoot();
    EXPECT_FALSE(root.isSplit());
    tree.update();
    ASSERT_TRUE(root.isSplit());
    EXPECT_TRUE(root.getObjects().empty());
    for (const auto& body : bodies) {
        ASSERT_NE(body->getLeaf(), nullptr);
        EXPECT_TRUE(
            root.getChild(0)->bounds.contains(body->getLeaf()->bounds.left, body->getLeaf()->bounds.top));
    }
    expectConsistent();

    // A body across the vertical middle line belongs to no quadrant and stays in the split leaf.
    Physical& middle = add(450, 100);
    EXPECT_EQ(middle.getLeaf(), &root);
    expectConsistent();
}

TEST_F(QuadTreeTest, SparseSubtreesMergeWithinTenUpdates) {
    for (int i = 0; i < 12; ++i) {
        add(50.0f + 30.0f * static_cast<float>(i), 100);
    }
    for (int i = 0; i < 5; ++i) {
        tree.update();
    }
    ASSERT_TRUE(tree.getRoot().isSplit());
    bodies.resize(8); // destroying a Physical takes it out of its leaf
    expectConsistent();
    for (int i = 0; i < 10 && tree.getRoot().isSplit(); ++i) {
        tree.update();
    }
    EXPECT_FALSE(tree.getRoot().isSplit());
    for (const auto& body : bodies) {
        EXPECT_EQ(body->getLeaf(), &tree.getRoot());
    }
    EXPECT_EQ(tree.collectAll().size(), 8u);
}

TEST_F(QuadTreeTest, BodiesStickingOutOfTheWorld) {
    // Out by 5 units: not stored.
    EXPECT_EQ(add(5, 450).getLeaf(), nullptr);
    // Out by 0.5: stored, and the root keeps it although it never fits exactly.
    Physical& edge = add(9.5f, 450);
    ASSERT_EQ(edge.getLeaf(), &tree.getRoot());
    edge.setPosition({9.4f, 450, 0});
    EXPECT_EQ(edge.getLeaf(), &tree.getRoot());
    // A body without a shape has no area and is never stored.
    Physical& bare = add(450, 450, 0);
    EXPECT_EQ(bare.getLeaf(), nullptr);
    expectConsistent();
}

TEST_F(QuadTreeTest, QueriesMeetCirclesAndRectangles) {
    QuadTree centred(sf::FloatRect(-450, -450, 900, 900), 8);
    Physical& near = add(12, 0, 10, &centred);
    add(16, 0, 10, &centred);
    const std::vector<Physical*> hits = centred.queryCircle({0, 0}, 5);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], &near);

    EXPECT_TRUE(centred.queryRect(sf::FloatRect(-30, -5, 10, 10)).empty());
    // The rectangle reaches x = 4: within 10 of the body at 12, not of the one at 16.
    const std::vector<Physical*> inRect = centred.queryRect(sf::FloatRect(-10, -5, 14, 10));
    ASSERT_EQ(inRect.size(), 1u);
    EXPECT_EQ(inRect[0], &near);
    bodies.clear(); // before the local tree goes
}

TEST_F(QuadTreeTest, MovingCrowdStaysConsistentAndQueriesMatchABruteForceScan) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(20, 880);
    for (int i = 0; i < 200; ++i) {
        add(coordinate(rng), coordinate(rng), 10);
    }
    std::uniform_real_distribution<float> step(-40, 40);
    for (int round = 0; round < 60; ++round) {
        for (auto& body : bodies) {
            const Vector3 p = body->getPosition();
            body->setPosition(
                {std::clamp(p.x + step(rng), 11.0f, 889.0f), std::clamp(p.y + step(rng), 11.0f, 889.0f), 0});
            // Bodies pile up in one corner now and then, so that leaves split deep and merge again.
            if (round % 20 == 10) {
                body->setPosition({20 + coordinate(rng) / 20, 20 + coordinate(rng) / 20, 0});
            }
        }
        tree.update();
    }
    expectConsistent();
    EXPECT_EQ(tree.collectAll().size(), bodies.size());

    for (int q = 0; q < 50; ++q) {
        const Vesk::Math::Vector2 centre(coordinate(rng), coordinate(rng));
        const float radius = 30;
        std::vector<Physical*> expected;
        for (const auto& body : bodies) {
            const Vector3 p = body->getPosition();
            if (Vesk::Math::Vector2(p.x, p.y).distance(centre) < radius + body->getRadius()) {
                expected.push_back(body.get());
            }
        }
        std::vector<Physical*> found = tree.queryCircle(centre, radius);
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

} // namespace
} // namespace LUM
