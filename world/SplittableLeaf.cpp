#include "world/SplittableLeaf.hpp"

#include "world/FinalLeaf.hpp"
#include "world/LeafGeometry.hpp"
#include "world/Physical.hpp"

#include <algorithm>

namespace LUM {

namespace {

sf::FloatRect squareOf(const Physical* body) {
    const auto p = body->getPosition();
    return LeafGeometry::boundingSquare(p.x, p.y, body->getRadius());
}

// Children in the order in which removal and collection visit them: top-left, top-right, bottom-left,
// bottom-right (updates and queries go round clockwise instead).
constexpr unsigned scanOrder[4] = {0, 1, 3, 2};

} // namespace

SplittableLeaf::SplittableLeaf(SplittableLeaf* parent, const sf::FloatRect& bounds, std::uint8_t depth)
    : Leaf(parent, bounds, depth) {
    objects.reserve(splitThreshold);
}

SplittableLeaf::~SplittableLeaf() = default;

QuadTree::Leaf* SplittableLeaf::chooseChild(const Physical* body) const {
    const int q = LeafGeometry::quadrant(bounds, squareOf(body));
    return q < 0 ? nullptr : children[static_cast<unsigned>(q)].get();
}

QuadTree::Leaf* SplittableLeaf::insert(Physical* body) {
    if (!LeafGeometry::fitsLoosely(bounds, squareOf(body))) {
        return parent != nullptr ? parent->insert(body) : nullptr;
    }
    QuadTree::Leaf* child = split ? chooseChild(body) : nullptr;
    if (child == nullptr) {
        objects.push_back(body);
        return this;
    }
    return child->insert(body);
}

void SplittableLeaf::remove(Physical* body) {
    const auto it = std::find(objects.begin(), objects.end(), body);
    if (it != objects.end()) {
        objects.erase(it);
        return;
    }
    if (split) {
        for (const unsigned i : scanOrder) {
            children[i]->remove(body);
        }
    }
}

QuadTree::Leaf* SplittableLeaf::relocate(Physical* body) {
    if (!LeafGeometry::fitsExactly(bounds, squareOf(body)) && parent != nullptr) {
        remove(body);
        return parent->insert(body);
    }
    // The root keeps a body that sticks out of the world: there is nowhere else to put it.
    QuadTree::Leaf* child = split ? chooseChild(body) : nullptr;
    if (child == nullptr) {
        return this;
    }
    remove(body);
    return child->insert(body);
}

void SplittableLeaf::update() {
    if (split) {
        for (const auto& child : children) {
            child->update();
        }
    }
    if (objects.size() >= splitThreshold) {
        if (!split) {
            splitNow();
        }
        return;
    }
    ++tick;
    // Counting stops at the threshold: the check runs on every leaf every tenth update, and collecting a
    // crowded subtree only to learn that it is crowded would cost a list per leaf.
    if (tick % mergeInterval == 0 && split && countUpTo(splitThreshold) < splitThreshold) {
        merge();
    }
}

std::size_t SplittableLeaf::countUpTo(std::size_t limit) const {
    std::size_t seen = objects.size();
    if (split) {
        for (const auto& child : children) {
            if (seen >= limit) {
                break;
            }
            seen += child->countUpTo(limit - seen);
        }
    }
    return std::min(seen, limit);
}

void SplittableLeaf::splitNow() {
    split = true;
    const float w = bounds.width / 2;
    const float h = bounds.height / 2;
    const sf::FloatRect quarters[4] = {{bounds.left, bounds.top, w, h},
                                       {bounds.left + w, bounds.top, w, h},
                                       {bounds.left + w, bounds.top + h, w, h},
                                       {bounds.left, bounds.top + h, w, h}};
    for (unsigned i = 0; i < 4; ++i) {
        if (depth <= 1) {
            children[i] = std::make_unique<FinalLeaf>(this, quarters[i]);
        } else {
            children[i] =
                std::make_unique<SplittableLeaf>(this, quarters[i], static_cast<std::uint8_t>(depth - 1));
        }
    }
    // Every body is placed afresh: those crossing a middle line come back here, the others go down, and one
    // that no longer fits anywhere leaves the tree until its own update puts it back.
    std::vector<Physical*> moving = objects;
    objects.clear();
    for (Physical* body : moving) {
        body->leaf = insert(body);
    }
}

void SplittableLeaf::merge() {
    std::vector<Physical*> all;
    all.reserve(splitThreshold);
    collectAll(all);
    split = false;
    for (auto& child : children) {
        child.reset();
    }
    objects = std::move(all);
    for (Physical* body : objects) {
        body->leaf = this;
    }
}

void SplittableLeaf::collectAll(std::vector<Physical*>& list) const {
    list.insert(list.end(), objects.begin(), objects.end());
    if (split) {
        for (const unsigned i : scanOrder) {
            children[i]->collectAll(list);
        }
    }
}

void SplittableLeaf::queryRect(std::vector<Physical*>& list, const sf::FloatRect& rect) const {
    LeafGeometry::appendMeetingRect(list, objects, rect);
    if (split) {
        for (const auto& child : children) {
            if (child->bounds.intersects(rect)) {
                child->queryRect(list, rect);
            }
        }
    }
}

void SplittableLeaf::queryCircle(std::vector<Physical*>& list, const Vesk::Math::Vector2& centre,
                                 float radius) const {
    LeafGeometry::appendMeetingCircle(list, objects, centre, radius);
    if (split) {
        const sf::FloatRect square = LeafGeometry::boundingSquare(centre.x, centre.y, radius);
        for (const auto& child : children) {
            if (child->bounds.intersects(square)) {
                child->queryCircle(list, centre, radius);
            }
        }
    }
}

} // namespace LUM
