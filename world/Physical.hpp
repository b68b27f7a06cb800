#pragma once
// Gives an entity a place in the world: position, speed, an owned collision shape and membership in the
// world's quadtree. Each moving body advances by its speed once per fixed update, keeps its leaf current and
// pushes itself and its neighbours apart; a static body (tree, cactus) never updates and only stands in
// the tree as an immovable wall. Without a world (no "SetTree" answer) the body still moves but is never
// indexed and never collides. Main thread only.
//
// Handles "SetPosition", "SetSpeed" (Vector3) and "SetTree" (QuadTree*) on its own entity, and the global
// "LUM.Game.Update" (float seconds) while not static.

#include "engine/Vector3.hpp"
#include "runtime/Component.hpp"
#include "world/QuadTree.hpp"

#include <memory>
#include <vector>

namespace LUM {

class CollisionShape;

class Physical final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Physical";

    Physical();
    // Leaves the quadtree, then the shape goes.
    ~Physical() override;

    void onAttached() override;

    // Stores the position and keeps the body's leaf current (inserting it when it is not yet stored).
    void setPosition(const Vesk::Math::Vector3& value);
    void setSpeed(const Vesk::Math::Vector3& value) { speed = value; }
    // Takes ownership of a new shape (may be null) and deletes the old one.
    void setShape(CollisionShape* value);
    void setShape(std::unique_ptr<CollisionShape> value);
    // Static bodies stop hearing "LUM.Game.Update"; making one moving again resumes it.
    void setStatic(bool value);
    // What the "SetTree" handler does; the tree is not owned and must outlive the body. A different tree
    // takes the body out of the old one first.
    void setTree(QuadTree* value);

    // One fixed step of dt seconds: move, keep the leaf current, resolve overlaps with neighbours.
    void update(float dt);

    [[nodiscard]] Vesk::Math::Vector3 getPosition() const { return position; }
    [[nodiscard]] Vesk::Math::Vector3 getSpeed() const { return speed; }
    [[nodiscard]] bool getStatic() const { return isStatic; }
    [[nodiscard]] float getRadiusSquared() const { return radiusSquared; }
    // The shape's radius, 0 without a shape.
    [[nodiscard]] float getRadius() const { return radius; }
    [[nodiscard]] const CollisionShape* getShape() const { return shape.get(); }
    [[nodiscard]] QuadTree* getTree() const { return tree; }
    // Null while the body is not stored in the tree.
    [[nodiscard]] QuadTree::Leaf* getLeaf() const { return leaf; }

private:
    // The tree's nodes read the position and radius and rewrite leaf when they move a body.
    friend class SplittableLeaf;
    friend class FinalLeaf;

    void registerUpdate();
    // Brings the leaf up to the position (inserting the body when it is not stored) and notes where.
    void place();
    [[nodiscard]] bool canChangeRequests() const;

    Vesk::Math::Vector3 position;
    Vesk::Math::Vector3 speed;
    bool isStatic = false;
    float radiusSquared = 0.0f;
    QuadTree* tree = nullptr;
    QuadTree::Leaf* leaf = nullptr;
    std::unique_ptr<CollisionShape> shape;
    // The position the leaf was last brought up to.
    Vesk::Math::Vector3 placedAt;

    // The square root of radiusSquared, taken once per shape instead of once per query.
    float radius = 0.0f;
    bool updateRegistered = false;
    // Kept between updates so that the neighbour query does not allocate every frame.
    std::vector<Physical*> candidates;
};

} // namespace LUM
