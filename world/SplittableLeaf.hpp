#pragma once
// Internal to the quadtree: a node that keeps its own bodies (those that cross its middle lines, or all of
// them while it is not split) and, once split, owns four children: top-left, top-right, bottom-right,
// bottom-left. Exposed only so that the tree's own tests can look inside.

#include "world/QuadTree.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace LUM {

class SplittableLeaf final : public QuadTree::Leaf {
public:
    // A leaf reaching this many own bodies splits; a subtree holding fewer merges.
    static constexpr std::size_t splitThreshold = 10;
    // How many updates of a sparse leaf pass between two merge checks.
    static constexpr std::uint8_t mergeInterval = 10;

    SplittableLeaf(SplittableLeaf* parent, const sf::FloatRect& bounds, std::uint8_t depth);
    ~SplittableLeaf() override;

    Leaf* insert(Physical* body) override;
    void remove(Physical* body) override;
    Leaf* relocate(Physical* body) override;
    void update() override;
    void collectAll(std::vector<Physical*>& list) const override;
    void queryRect(std::vector<Physical*>& list, const sf::FloatRect& rect) const override;
    void queryCircle(std::vector<Physical*>& list, const Vesk::Math::Vector2& centre,
                     float radius) const override;
    [[nodiscard]] std::size_t countUpTo(std::size_t limit) const override;

    [[nodiscard]] bool isSplit() const { return split; }
    [[nodiscard]] const std::vector<Physical*>& getObjects() const { return objects; }
    // Null while not split.
    [[nodiscard]] QuadTree::Leaf* getChild(unsigned index) const { return children[index].get(); }

private:
    // The child that wholly holds the body's bounding square, or null when it crosses a middle line.
    [[nodiscard]] QuadTree::Leaf* chooseChild(const Physical* body) const;
    void splitNow();
    void merge();

    std::uint8_t tick = 0;
    std::vector<Physical*> objects;
    bool split = false;
    std::array<std::unique_ptr<QuadTree::Leaf>, 4> children;
};

} // namespace LUM
