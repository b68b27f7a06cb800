#pragma once
// Internal to the quadtree: the fit and hit tests its nodes share, on a body's bounding square (side twice
// its radius, centred on its position) and circle.

#include "engine/Vector2.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

namespace LUM::LeafGeometry {

[[nodiscard]] inline sf::FloatRect boundingSquare(float x, float y, float radius) {
    return {x - radius, y - radius, 2 * radius, 2 * radius};
}

// Holds the square but for at most one unit on each axis, so that a body touching the world's edge is
// still stored. A square without area never fits.
[[nodiscard]] inline bool fitsLoosely(const sf::FloatRect& bounds, const sf::FloatRect& square) {
    sf::FloatRect overlap;
    return bounds.intersects(square, overlap) && std::abs(overlap.width - square.width) <= 1.0f &&
           std::abs(overlap.height - square.height) <= 1.0f;
}

[[nodiscard]] inline bool fitsExactly(const sf::FloatRect& bounds, const sf::FloatRect& square) {
    sf::FloatRect overlap;
    return bounds.intersects(square, overlap) && overlap == square;
}

// 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left; -1 when the square crosses a middle line.
[[nodiscard]] inline int quadrant(const sf::FloatRect& bounds, const sf::FloatRect& square) {
    const float midX = bounds.left + bounds.width * 0.5f;
    const float midY = bounds.top + bounds.height * 0.5f;
    const bool above = midY > square.top + square.height;
    const bool below = square.top > midY;
    const bool left = midX > square.left + square.width;
    const bool right = square.left > midX;
    if (left && above) {
        return 0;
    }
    if (right && above) {
        return 1;
    }
    if (right && below) {
        return 2;
    }
    if (left && below) {
        return 3;
    }
    return -1;
}

[[nodiscard]] inline bool circleMeetsCircle(const Vesk::Math::Vector2& centre, float radius, float x, float y,
                                            float bodyRadius) {
    const float dx = x - centre.x;
    const float dy = y - centre.y;
    const float reach = radius + bodyRadius;
    return dx * dx + dy * dy < reach * reach;
}

[[nodiscard]] inline bool circleMeetsRect(const sf::FloatRect& rect, float x, float y, float radiusSquared) {
    const float cx = std::clamp(x, rect.left, rect.left + rect.width);
    const float cy = std::clamp(y, rect.top, rect.top + rect.height);
    const float dx = x - cx;
    const float dy = y - cy;
    return dx * dx + dy * dy < radiusSquared;
}

// Appends each body of objects whose circle meets the circle, in order.
template <class Body>
void appendMeetingCircle(std::vector<Body*>& list, const std::vector<Body*>& objects,
                         const Vesk::Math::Vector2& centre, float radius) {
    for (Body* body : objects) {
        const auto p = body->getPosition();
        if (circleMeetsCircle(centre, radius, p.x, p.y, body->getRadius())) {
            list.push_back(body);
        }
    }
}

// Appends each body of objects whose circle meets the rectangle, in order.
template <class Body>
void appendMeetingRect(std::vector<Body*>& list, const std::vector<Body*>& objects,
                       const sf::FloatRect& rect) {
    for (Body* body : objects) {
        const auto p = body->getPosition();
        if (circleMeetsRect(rect, p.x, p.y, body->getRadiusSquared())) {
            list.push_back(body);
        }
    }
}

} // namespace LUM::LeafGeometry
