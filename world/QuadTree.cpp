/*
 * Hands every call to the root node, which stores and searches through its subtree. The root has
 * no parent, so a body it cannot hold ends there as null. Inserting and removing leave the body's
 * own leaf field to the caller, while splits and merges during an update rewrite it.
 */
#include "world/QuadTree.hpp"

#include "world/SplittableLeaf.hpp"

namespace LUM {

QuadTree::Leaf::Leaf(SplittableLeaf* parent, const sf::FloatRect& bounds, std::uint8_t depth)
    : parent(parent), bounds(bounds), depth(depth) {}

QuadTree::Leaf::~Leaf() = default;

QuadTree::QuadTree(const sf::FloatRect& bounds, std::uint8_t depth)
    : root(std::make_unique<SplittableLeaf>(nullptr, bounds, depth)) {}

QuadTree::~QuadTree() = default;

// Duplicates are not checked: a body inserted twice without a removal between is listed twice.
QuadTree::Leaf* QuadTree::insert(Physical* body) {
    return root->insert(body);
}

void QuadTree::remove(Physical* body) {
    root->remove(body);
}

void QuadTree::update() {
    root->update();
}

std::vector<Physical*> QuadTree::queryCircle(const Vesk::Math::Vector2& centre, float radius) const {
    std::vector<Physical*> list;
    root->queryCircle(list, centre, radius);
    return list;
}

void QuadTree::queryCircle(std::vector<Physical*>& list, const Vesk::Math::Vector2& centre,
                           float radius) const {
    // The nodes only append, so results of the previous query would otherwise remain.
    list.clear();
    root->queryCircle(list, centre, radius);
}

std::vector<Physical*> QuadTree::queryRect(const sf::FloatRect& rect) const {
    std::vector<Physical*> list;
    root->queryRect(list, rect);
    return list;
}

std::vector<Physical*> QuadTree::collectAll() const {
    std::vector<Physical*> list;
    root->collectAll(list);
    return list;
}

} // namespace LUM
