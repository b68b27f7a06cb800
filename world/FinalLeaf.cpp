/*
 * Keeps its bodies in one flat list that queries test from front to back. A body that no longer
 * fits is handed to the parent, which places it anew and returns the leaf that now holds it.
 */
#include "world/FinalLeaf.hpp"

#include "world/LeafGeometry.hpp"
#include "world/Physical.hpp"
#include "world/SplittableLeaf.hpp"

#include <algorithm>

namespace LUM {

FinalLeaf::FinalLeaf(SplittableLeaf* parent, const sf::FloatRect& bounds) : Leaf(parent, bounds, 0) {
    objects.reserve(SplittableLeaf::splitThreshold);
}

QuadTree::Leaf* FinalLeaf::insert(Physical* body) {
    objects.push_back(body);
    return this;
}

void FinalLeaf::remove(Physical* body) {
    const auto it = std::find(objects.begin(), objects.end(), body);
    if (it != objects.end()) {
        objects.erase(it);
    }
}

QuadTree::Leaf* FinalLeaf::relocate(Physical* body) {
    const auto p = body->getPosition();
    // A radius of 0 gives a square without area, which never fits, so such a body goes through the
    // parent on each call.
    if (LeafGeometry::fitsExactly(bounds, LeafGeometry::boundingSquare(p.x, p.y, body->getRadius()))) {
        return this;
    }
    // Removed first, or the body would be listed twice should the parent choose this leaf again.
    remove(body);
    return parent->insert(body);
}

void FinalLeaf::collectAll(std::vector<Physical*>& list) const {
    list.insert(list.end(), objects.begin(), objects.end());
}

void FinalLeaf::queryRect(std::vector<Physical*>& list, const sf::FloatRect& rect) const {
    LeafGeometry::appendMeetingRect(list, objects, rect);
}

void FinalLeaf::queryCircle(std::vector<Physical*>& list, const Vesk::Math::Vector2& centre,
                            float radius) const {
    LeafGeometry::appendMeetingCircle(list, objects, centre, radius);
}

} // namespace LUM
