// The floor of start-up: a bare SFML program that opens the game's window (800 x 600, the same title
// and style) and shows one cleared frame, then waits for the window to close. bench/app/startup.py
// times it beside the game.

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

int main() {
    sf::RenderWindow window(sf::VideoMode(800, 600, 32), "Lumenfold",
                            sf::Style::Titlebar | sf::Style::Resize | sf::Style::Close);
    window.clear();
    window.display();
    sf::Event event;
    while (window.isOpen() && window.waitEvent(event)) {
        if (event.type == sf::Event::Closed) {
            window.close();
        }
    }
    return 0;
}
