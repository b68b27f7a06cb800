#pragma once
// The two draw messages of every frame: "LUM.Game.Draw" paints the world in world coordinates (the
// ground first, then the actors by their y), "LUM.Game.DrawUi" paints the display over it in window
// coordinates. Both carry the target, the rectangle of the view that is visible and the frame's time
// in seconds.

#include "engine/Event3.hpp"
#include "runtime/MessageDescriptor.hpp"

#include <SFML/Graphics/Rect.hpp>

namespace sf {
class RenderTarget;
}

namespace LUM {

using DrawPayload = Vesk::Event3<sf::RenderTarget*, sf::FloatRect, float>;

namespace GameMessages {
inline constexpr Drovel::MessageDescriptor<DrawPayload> draw{"LUM.Game.Draw"};
inline constexpr Drovel::MessageDescriptor<DrawPayload> drawUi{"LUM.Game.DrawUi"};
} // namespace GameMessages

} // namespace LUM
