#include "world/Physical.hpp"

#include "engine/Profiling.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/CollisionShape.hpp"

#include <algorithm>
#include <boost/any.hpp>

namespace LUM {

Physical::Physical() : Drovel::Component(registeredName) {}

Physical::~Physical() {
    if (leaf != nullptr) {
        leaf->remove(this);
    } else if (tree != nullptr) {
        tree->remove(this);
    }
}

void Physical::onAttached() {
    requestMessage(
        "SetPosition",
        [this](Drovel::Message& m) { setPosition(boost::any_cast<const Vesk::Math::Vector3&>(m.payload)); },
        true);
    requestMessage(
        "SetSpeed",
        [this](Drovel::Message& m) { setSpeed(boost::any_cast<const Vesk::Math::Vector3&>(m.payload)); },
        true);
    requestMessage(
        "SetTree", [this](Drovel::Message& m) { setTree(boost::any_cast<QuadTree*>(m.payload)); }, true);
    // Attaching again after a removal starts from no requests: the entity system dropped them all.
    updateRegistered = false;
    if (!isStatic) {
        registerUpdate();
    }
    // The world's Chunk answers by sending "SetTree" to this entity before this call returns.
    sendGlobalMessage("AddToQuadTree", boost::any(0));
}

void Physical::registerUpdate() {
    requestMessage("LUM.Game.Update",
                   [this](Drovel::Message& m) { update(boost::any_cast<float>(m.payload)); });
    updateRegistered = true;
}

bool Physical::canChangeRequests() const {
    return entitySystem != nullptr && entitySystem->isValidComponent(this);
}

void Physical::setTree(QuadTree* value) {
    if (value == tree) {
        return;
    }
    // A body moved to another world must not stay behind in the old one's leaves.
    if (leaf != nullptr) {
        leaf->remove(this);
        leaf = nullptr;
    } else if (tree != nullptr) {
        tree->remove(this);
    }
    tree = value;
}

void Physical::setPosition(const Vesk::Math::Vector3& value) {
    position = value;
    place();
}

void Physical::place() {
    if (leaf != nullptr) {
        leaf = leaf->relocate(this);
    }
    if (leaf == nullptr && tree != nullptr) {
        tree->remove(this);
        leaf = tree->insert(this);
    }
    placedAt = position;
}

void Physical::setShape(std::unique_ptr<CollisionShape> value) {
    setShape(value.release());
}

void Physical::setShape(CollisionShape* value) {
    if (value == shape.get()) {
        return;
    }
    shape.reset(value);
    radius = shape != nullptr ? shape->getRadius() : 0.0f;
    radiusSquared = radius * radius;
    // The bounding square changed with the radius, so the leaf that holds the body may have changed too.
    if (leaf != nullptr || tree != nullptr) {
        setPosition(position);
    }
}

void Physical::setStatic(bool value) {
    if (value == isStatic) {
        return;
    }
    isStatic = value;
    // Before attachment there is nothing to change: onAttached registers according to the flag.
    if (!canChangeRequests()) {
        return;
    }
    if (isStatic && updateRegistered) {
        dropMessageRequest("LUM.Game.Update");
        updateRegistered = false;
    } else if (!isStatic && !updateRegistered) {
        registerUpdate();
    }
}

void Physical::update(float dt) {
    static const Vesk::Profiling::Id profileId = Vesk::Profiling::getId("Physical::update");
    const Vesk::Profiling::Block block(profileId);

    position += speed * dt;
    if (tree == nullptr) {
        return;
    }
    // Not only its own speed moves a body: a neighbour's push does too, and a body at rest that others
    // push would otherwise stay in a leaf it has left, where their queries no longer look for it.
    if (leaf == nullptr || !(position == placedAt)) {
        place();
    }
    if (shape == nullptr || entitySystem == nullptr || !entitySystem->isValidComponent(this)) {
        return;
    }

    tree->queryCircle(candidates, {position.x, position.y}, radius);
    if (candidates.size() < 2) {
        return;
    }
    const auto self = std::remove(candidates.begin(), candidates.end(), this);
    if (self == candidates.end()) {
        return;
    }
    candidates.erase(self, candidates.end());

    for (Physical* other : candidates) {
        if (other->shape == nullptr) {
            continue;
        }
        float depth = 0.0f;
        Vesk::Math::Vector2 axis;
        // Positions are read afresh: earlier pushes of this loop may have moved either body.
        if (!collide(shape.get(), other->shape.get(), {position.x, position.y},
                     {other->position.x, other->position.y}, depth, axis)) {
            continue;
        }
        const Vesk::Math::Vector2 push = axis * depth;
        if (other->isStatic) {
            position += Vesk::Math::Vector3(push, 0.0f);
        } else {
            // No masses: two moving bodies share the correction. The other body's leaf catches up in its
            // own update, which sees it away from where it was placed.
            position += Vesk::Math::Vector3(push / 2.0f, 0.0f);
            other->position += Vesk::Math::Vector3(push / -2.0f, 0.0f);
        }
    }
}

} // namespace LUM
