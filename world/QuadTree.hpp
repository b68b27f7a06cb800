#pragma once
// The spatial index of every Physical in the world. Bodies are stored by their bounding square (side twice
// their radius) in the deepest leaf that holds it; crowded leaves split during update() and sparse subtrees
// merge again. The tree stores plain pointers and never owns a Physical; whenever it moves a body between
// leaves it rewrites that body's leaf field. Main thread only.
//
// A body whose bounding square sticks out of the world by more than one unit, or has no area (radius 0),
// is not stored: insert returns null.

#include "engine/Vector2.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <cstdint>
#include <memory>
#include <vector>

namespace LUM {

class Physical;
class SplittableLeaf;

class QuadTree final {
public:
    // A node of the tree: the rectangle it covers and how many levels may still be created below it.
    class Leaf {
    public:
        Leaf(SplittableLeaf* parent, const sf::FloatRect& bounds, std::uint8_t depth);
        virtual ~Leaf();
        Leaf(const Leaf&) = delete;
        Leaf& operator=(const Leaf&) = delete;

        // Stores the body in the deepest leaf of this subtree that holds its bounding square, or passes it
        // upwards; the leaf that stored it, or null.
        virtual Leaf* insert(Physical* body) = 0;
        // Takes the body out of this leaf or its subtree; nothing happens when it is not there.
        virtual void remove(Physical* body) = 0;
        // After the body moved: keeps it here, moves it down or passes it up; its new leaf or null.
        virtual Leaf* relocate(Physical* body) = 0;
        // Split and merge maintenance.
        virtual void update() = 0;
        // Appends every body of the subtree.
        virtual void collectAll(std::vector<Physical*>& list) const = 0;
        // Appends the bodies of the subtree whose circles meet the rectangle.
        virtual void queryRect(std::vector<Physical*>& list, const sf::FloatRect& rect) const = 0;
        // Appends the bodies of the subtree whose circles meet the circle.
        virtual void queryCircle(std::vector<Physical*>& list, const Vesk::Math::Vector2& centre,
                                 float radius) const = 0;
        // The number of bodies in the subtree, counting no further than limit.
        [[nodiscard]] virtual std::size_t countUpTo(std::size_t limit) const = 0;

        SplittableLeaf* parent;
        sf::FloatRect bounds;
        std::uint8_t depth;
    };

    // bounds is the whole world; depth the number of levels that may be created below the root.
    QuadTree(const sf::FloatRect& bounds, std::uint8_t depth);
    ~QuadTree();
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;

    Leaf* insert(Physical* body);
    void remove(Physical* body);
    // Once per frame: splits leaves that hold 10 bodies or more, merges sparse subtrees every tenth call.
    void update();

    // Bodies whose circles meet the circle; includes the asking body itself when it is stored.
    [[nodiscard]] std::vector<Physical*> queryCircle(const Vesk::Math::Vector2& centre, float radius) const;
    // The same into a list the caller keeps (cleared first), so that per-frame queries reuse its room.
    void queryCircle(std::vector<Physical*>& list, const Vesk::Math::Vector2& centre, float radius) const;
    [[nodiscard]] std::vector<Physical*> queryRect(const sf::FloatRect& rect) const;
    [[nodiscard]] std::vector<Physical*> collectAll() const;

    [[nodiscard]] const SplittableLeaf& getRoot() const { return *root; }

private:
    std::unique_ptr<SplittableLeaf> root;
};

} // namespace LUM
