#pragma once
// The mouse click the game core hands to the actors: the point in world coordinates and whether it was
// the right button. Actors hear it in order of their priority; the first that takes it marks the message
// handled and the delivery stops there.

#include "engine/Event2.hpp"
#include "runtime/MessageDescriptor.hpp"

#include <SFML/System/Vector2.hpp>

namespace LUM {

using ClickPayload = Vesk::Event2<sf::Vector2f, bool>;

namespace GameMessages {
inline constexpr Drovel::MessageDescriptor<ClickPayload> click{"LUM.Game.Click"};
} // namespace GameMessages

} // namespace LUM
