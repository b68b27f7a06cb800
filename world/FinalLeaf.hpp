#pragma once
// Internal to the quadtree: the deepest level, which only keeps a list and never splits.

#include "world/QuadTree.hpp"

#include <algorithm>
#include <vector>

namespace LUM {

class FinalLeaf final : public QuadTree::Leaf {
public:
    FinalLeaf(SplittableLeaf* parent, const sf::FloatRect& bounds);

    // Stores without a test: the parent has already chosen this leaf.
    Leaf* insert(Physical* body) override;
    void remove(Physical* body) override;
    Leaf* relocate(Physical* body) override;
    void update() override {}
    void collectAll(std::vector<Physical*>& list) const override;
    void queryRect(std::vector<Physical*>& list, const sf::FloatRect& rect) const override;
    void queryCircle(std::vector<Physical*>& list, const Vesk::Math::Vector2& centre,
                     float radius) const override;
    [[nodiscard]] std::size_t countUpTo(std::size_t limit) const override {
        return std::min(objects.size(), limit);
    }

    [[nodiscard]] const std::vector<Physical*>& getObjects() const { return objects; }

private:
    std::vector<Physical*> objects;
};

} // namespace LUM
