// QuadTree::queryCircle beside two peers over the same bodies: a brute-force scan of every body, and
// Box2D's dynamic AABB tree (its broad phase), whose candidates get the same circle test.
#include "world/CircleCollisionShape.hpp"
#include "world/Physical.hpp"
#include "world/PolygonCollisionShape.hpp"
#include "world/QuadTree.hpp"

#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>
#include <memory>
#include <random>
#include <vector>

namespace LUM {
namespace {

constexpr float worldSize = 23040;
constexpr float queryRadius = 22.36f; // the characters' octagon

struct Bodies {
    // Fixed seeds and a fixed order of draws give every benchmark the same bodies and query
    // centres for a given count, so their times can be compared.
    explicit Bodies(int count) {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> where(100, worldSize - 100);
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<Physical>();
            p->setShape(i % 3 == 0 ? static_cast<CollisionShape*>(createOctagonShape({140, 70}, 25))
                                   : createOctagonShape({40, 40}, 10));
            p->setTree(&tree);
            p->setPosition({where(rng), where(rng), 0});
            // The box encloses the body's bounding circle, so the box tree can offer too many
            // candidates but cannot miss a body that `meets` would accept.
            const float r = p->getRadius();
            const auto at = p->getPosition();
            b2AABB box;
            box.lowerBound.Set(at.x - r, at.y - r);
            box.upperBound.Set(at.x + r, at.y + r);
            // The tree keeps a raw pointer as user data. It stays good after the move below,
            // because moving a unique_ptr does not move the body it owns.
            boxTree.CreateProxy(box, p.get());
            all.push_back(std::move(p));
        }
        // Let the tree split down to its working shape, as it does over the first frames of a game.
        for (int i = 0; i < 20; ++i) {
            tree.update();
        }
        // Query centres are positions of stored bodies, so each query has at least one body to
        // find. They are drawn beforehand to keep random numbers out of the timed loops.
        std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1);
        for (int i = 0; i < 1024; ++i) {
            centres.push_back(all[pick(rng)]->getPosition());
        }
    }

    // Declared before `all` so that it is destroyed after the bodies, which were given its
    // address.
    QuadTree tree{sf::FloatRect(0, 0, worldSize, worldSize), 8};
    b2DynamicTree boxTree;
    std::vector<std::unique_ptr<Physical>> all;
    std::vector<Vesk::Math::Vector3> centres;
};

// Circle against circle, compared as squares to avoid a root. Bodies that only touch do not count:
// with a radius of 20 the reach is 42.36, so one 42 units away meets and one 43 away does not.
bool meets(const Physical& p, const Vesk::Math::Vector3& c) {
    const auto at = p.getPosition();
    const float dx = at.x - c.x;
    const float dy = at.y - c.y;
    const float reach = queryRadius + p.getRadius();
    return dx * dx + dy * dy < reach * reach;
}

void BM_QuadTreeQueryCircle(benchmark::State& state) {
    Bodies bodies(static_cast<int>(state.range(0)));
    std::vector<Physical*> found;
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 1024 centres without a division; it works only while
        // their number is a power of two and matches the mask plus one.
        const auto& c = bodies.centres[i++ & 1023];
        bodies.tree.queryCircle(found, {c.x, c.y}, queryRadius);
        benchmark::DoNotOptimize(found.data());
    }
}

void BM_BruteForceQueryCircle(benchmark::State& state) {
    Bodies bodies(static_cast<int>(state.range(0)));
    std::vector<Physical*> found;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& c = bodies.centres[i++ & 1023];
        // Clearing keeps the capacity, so once the vector has grown, the loop times the search and
        // not the allocator.
        found.clear();
        for (const auto& p : bodies.all) {
            if (meets(*p, c)) {
                found.push_back(p.get());
            }
        }
        benchmark::DoNotOptimize(found.data());
    }
}

// Receives each proxy whose box overlaps the query box. The circle test then drops those that
// overlap only near the corners, which leaves the same rule as the brute-force scan.
struct BoxQuery {
    const Vesk::Math::Vector3* centre;
    b2DynamicTree* tree;
    std::vector<Physical*>* found;
    bool QueryCallback(int proxy) {
        auto* p = static_cast<Physical*>(tree->GetUserData(proxy));
        if (meets(*p, *centre)) {
            found->push_back(p);
        }
        // Returning false would end Box2D's search at the first candidate.
        return true;
    }
};

void BM_Box2DTreeQueryCircle(benchmark::State& state) {
    Bodies bodies(static_cast<int>(state.range(0)));
    std::vector<Physical*> found;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& c = bodies.centres[i++ & 1023];
        found.clear();
        BoxQuery query{&c, &bodies.boxTree, &found};
        b2AABB box;
        box.lowerBound.Set(c.x - queryRadius, c.y - queryRadius);
        box.upperBound.Set(c.x + queryRadius, c.y + queryRadius);
        bodies.boxTree.Query(&query, box);
        benchmark::DoNotOptimize(found.data());
    }
}

// The argument is the number of bodies; both sizes share one world area, so the larger is also ten
// times as dense.
BENCHMARK(BM_QuadTreeQueryCircle)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BruteForceQueryCircle)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Box2DTreeQueryCircle)->Arg(1000)->Arg(10000);

} // namespace
} // namespace LUM

BENCHMARK_MAIN();
