/*
 * Derives one shrink factor from the view and places the minimap with it.
 */
#include "world/ScreenLayout.hpp"

#include <algorithm>

namespace LUM::ScreenLayout {

float scale(sf::Vector2f view) {
    if (view.x <= 0.0f || view.y <= 0.0f)
        return 1.0f;
    // A 400 x 450 view gives min(1, 0.5, 0.75) = 0.5.
    return std::min({1.0f, view.x / fullWidth, view.y / fullHeight});
}

sf::FloatRect minimap(sf::Vector2f view) {
    const float s = scale(view);
    const float size = minimapSize * s;
    return {view.x - size - minimapMargin * s, minimapMargin * s, size, size};
}

} // namespace LUM::ScreenLayout
