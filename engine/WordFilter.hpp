#pragma once
// Masks rude words in text that is shown (never in what is sent): every listed word, found without
// regard to case or word boundaries, becomes a random run of symbols. The symbols contain no letters,
// so masking ends and a second pass changes nothing already masked.

#include <SFML/System/String.hpp>

namespace LUM {

// In place. Random draws come from Vesk::Math::randomint, so srand seeding governs them; a text with no
// listed word draws none.
void filterWords(sf::String& text);

} // namespace LUM
