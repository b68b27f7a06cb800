#pragma once
// Where the display's fixed parts go on the screen, agreed between the minimap (drawn by the world) and
// the heads-up display around it. At 800 x 600 and larger everything has its full size; in a smaller
// window the toolbar and the minimap shrink together, by the same factor, so that both stay whole.

#include <SFML/Graphics/Rect.hpp>
#include <SFML/System/Vector2.hpp>

namespace LUM::ScreenLayout {

// The window size at which the display has its full size.
inline constexpr float fullWidth = 800.0f;
inline constexpr float fullHeight = 600.0f;
// The minimap's distance from the top and right edges at full size.
inline constexpr float minimapMargin = 12.0f;
inline constexpr float minimapSize = 175.0f;

// 1 from 800 x 600 up, less in a smaller view: the smaller of its width and height ratios.
[[nodiscard]] float scale(sf::Vector2f view);

// The minimap's square on a view of that size.
[[nodiscard]] sf::FloatRect minimap(sf::Vector2f view);

} // namespace LUM::ScreenLayout
