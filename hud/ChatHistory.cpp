#include "hud/ChatHistory.hpp"

#include <utility>

namespace LUM::Components {

void ChatHistory::push(std::string line, sf::Color colour) {
    chatLog.push_front(Line{std::move(line), colour, ++lastSerial});
    if (chatLog.size() > maxLines) {
        chatLog.pop_back();
    }
}

void ChatHistory::age(float seconds, const LineVisitor& visit) {
    if (chatLog.empty()) {
        return;
    }
    fadeTimer -= seconds;
    std::uint8_t alpha = 255;
    const std::size_t count = chatLog.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i == count - 1 && fadeTimer < fadeTime) {
            if (fadeTimer <= 0.0f) {
                chatLog.pop_back();
                fadeTimer = chatLog.size() > burstSize ? burstLife : lineLife;
                break;
            }
            alpha = static_cast<std::uint8_t>(static_cast<int>(fadeTimer * 0.5f * 255.0f));
        }
        visit(chatLog[i], alpha, i);
    }
    if (chatLog.empty()) {
        fadeTimer = lineLife;
    }
}

void ChatHistory::clear() {
    chatLog.clear();
    fadeTimer = lineLife;
}

} // namespace LUM::Components
