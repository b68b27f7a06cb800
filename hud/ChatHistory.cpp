/*
 * Holds chat text and line kinds in two deques that are pushed, popped and cleared together, so
 * one index serves both. Repeated calls to age run the countdown, which stands still while the log
 * is empty.
 */
#include "hud/ChatHistory.hpp"

#include <utility>

namespace LUM::Components {

void ChatHistory::push(std::string line, LineKind kind) {
    chatLog.push_front(std::move(line));
    kinds.push_front(kind);
    if (chatLog.size() > maxLines) {
        chatLog.pop_back();
        kinds.pop_back();
    }
}

ChatHistory::LineKind ChatHistory::kindAt(std::size_t index) const {
    return index < kinds.size() ? kinds[index] : LineKind::Chat;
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
                kinds.pop_back();
                fadeTimer = chatLog.size() > burstSize ? burstLife : lineLife;
                break;
            }
            // With 1.5 s left this gives 191. After a burst removal the clock restarts at 1 s,
            // already inside the fade, so the next line begins at 127 or less.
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
    kinds.clear();
    fadeTimer = lineLife;
}

} // namespace LUM::Components
