// What a bot heard, and what the server owed it. A server may thin the moves of far players on
// purpose, so a missing move is lost only if the server had to deliver it:
// - every move of a bot inside the near range around the receiver (its view plus the server's
//   margin; the tool's --near, the view by default), less a slack for the distance both walk
//   between their reports, so that a move at the edge of the range is not owed;
// - every move that changed the sender's speed (a turn or a stop), near or far;
// - every chat line, join, quit and felled tree, to everyone.
// Only what was sent inside the measured window and after the receiver was accepted is owed, and
// only until a little before it left or the run ended.
#include "bench/server/Bot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace LUM::LoadBot {

namespace {

// Both positions the server compares are up to one move period old, and the two walk towards each
// other at most at twice the walking speed meanwhile; 100 units covers that with room.
constexpr float nearSlack = 100.0f;
// A join or quit within this long of the receiver's own arrival may have been ordered either way.
constexpr std::int64_t orderGrace = 1'000'000;

std::uint32_t tagSeq(const char* bytes, bool& ok) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
    ok = (bits & 0xFF800000u) == 0x3F800000u;
    return bits & 0x007FFFFFu;
}

} // namespace

const MoveRecord* Bot::positionAt(std::int64_t t) const {
    const std::uint32_t count = movesPublished();
    // Most questions are about a relay that just arrived: the answer is one of the last two moves.
    for (std::uint32_t back = 1; back <= std::min(count, 2u); ++back)
        if (history[count - back].sent <= t)
            return &history[count - back];
    const auto end = history.begin() + count;
    const auto after = std::upper_bound(history.begin(), end, t,
                                        [](std::int64_t time, const MoveRecord& r) { return time < r.sent; });
    return after == history.begin() ? nullptr : &*(after - 1);
}

Bot::Heard& Bot::heardFrom(std::uint32_t botIndex) {
    if (botIndex >= heard.size())
        heard.resize(botIndex + 1);
    return heard[botIndex];
}

bool Bot::present(std::int64_t t, std::int64_t until) const {
    const std::int64_t from = acceptedAt();
    return from >= 0 && t >= from && t < until && phase.inWindow(t);
}

bool Bot::owedMove(const MoveRecord& record, std::int64_t until) const {
    if (!present(record.sent, until))
        return false;
    if (record.speedChanged)
        return true;
    const MoveRecord* mine = positionAt(record.sent);
    return mine != nullptr && std::abs(record.x - mine->x) <= phase.nearHalfWidth - nearSlack &&
           std::abs(record.y - mine->y) <= phase.nearHalfHeight - nearSlack;
}

void Bot::onMove(std::uint32_t number, const char* payload, std::int64_t now) {
    const std::uint32_t senderIndex = phase.botOfNumber[number % phase.botOfNumber.size()];
    const Bot* sender = phase.bot(senderIndex);
    bool tagged = false;
    const std::uint32_t seq = tagSeq(payload + 13, tagged);
    if (sender == nullptr || !tagged || seq >= sender->movesPublished()) {
        ++stats.unknownMoves;
        return;
    }
    const MoveRecord& record = sender->move(seq);
    const bool measured = phase.inWindow(record.sent);
    if (measured) {
        ++stats.movesReceived;
        // A thinned far move waits for the server's next periodic update on purpose, so only what is
        // owed at full rate counts towards the relay latency.
        if (owedMove(record, now + 1)) {
            ++stats.owedMovesReceived;
            stats.addLatency(record.sent, now - record.sent);
        }
    }
    Heard& from = heardFrom(senderIndex);
    if (seq < from.move) {
        // The latest move heard again (a periodic update for a band the receiver just left) changes
        // nothing; anything older would pull the sender back.
        if (measured)
            ++(seq + 1 == from.move ? stats.repeated : stats.outOfOrder);
        return;
    }
    checkMissing(*sender, from, seq, from.chat, now);
    from.move = seq + 1;
}

void Bot::onChat(std::uint32_t number, const char* text, std::size_t size) {
    const std::uint32_t senderIndex = phase.botOfNumber[number % phase.botOfNumber.size()];
    const Bot* sender = phase.bot(senderIndex);
    // "lb<index> line <seq>"
    const std::string_view line(text, size);
    const auto space = line.rfind(' ');
    if (sender == nullptr || space == std::string_view::npos)
        return;
    std::uint32_t seq = 0;
    for (const char c : line.substr(space + 1))
        seq = seq * 10 + static_cast<std::uint32_t>(c - '0');
    if (seq >= sender->chatsPublished())
        return;
    if (phase.inWindow(sender->chatSent(seq)))
        ++stats.chatsReceived;
    Heard& from = heardFrom(senderIndex);
    if (seq < from.chat)
        return;
    checkMissing(*sender, from, from.move, seq, nowMicros());
    from.chat = seq + 1;
}

void Bot::checkMissing(const Bot& sender, Heard& from, std::uint32_t moveUpTo, std::uint32_t chatUpTo,
                       std::int64_t until) {
    if (from.move < moveUpTo) {
        // Nothing sent before this bot arrived is owed: start there.
        const auto first = std::lower_bound(
            &sender.move(0), &sender.move(0) + moveUpTo, std::max(acceptedAt(), phase.measureFrom.load()),
            [](const MoveRecord& r, std::int64_t time) { return r.sent < time; });
        for (auto seq = std::max(from.move, static_cast<std::uint32_t>(first - &sender.move(0)));
             seq < moveUpTo; ++seq) {
            const MoveRecord& record = sender.move(seq);
            if (owedMove(record, until)) {
                ++stats.movesLost;
                stats.noteLost("move " + std::to_string(seq) + " of lb" + std::to_string(sender.getIndex()) +
                               " (sent at " + std::to_string(record.sent / 1000) + " ms, at " +
                               std::to_string(static_cast<int>(record.x)) + "," +
                               std::to_string(static_cast<int>(record.y)) +
                               (record.speedChanged ? ", a change of speed" : "") + ") never reached lb" +
                               std::to_string(index));
            }
        }
    }
    for (auto seq = from.chat; seq < chatUpTo; ++seq)
        if (present(sender.chatSent(seq), until)) {
            ++stats.chatsLost;
            stats.noteLost("chat line " + std::to_string(seq) + " of lb" + std::to_string(sender.getIndex()) +
                           " (sent at " + std::to_string(sender.chatSent(seq) / 1000) +
                           " ms) never reached lb" + std::to_string(index));
        }
}

void Bot::checkAll(std::int64_t until) {
    if (checked || acceptedAt() < 0)
        return;
    checked = true;
    const std::int64_t arrived = acceptedAt();
    const std::uint32_t count = phase.botCount.load(std::memory_order_acquire);
    for (std::uint32_t other = 1; other <= count; ++other) {
        const Bot* sender = phase.bot(other);
        if (sender == nullptr || other == index)
            continue;
        Heard& from = heardFrom(other);
        checkMissing(*sender, from, sender->movesPublished(), sender->chatsPublished(), until);
        from.move = std::max(from.move, sender->movesPublished());
        from.chat = std::max(from.chat, sender->chatsPublished());
        const std::int64_t joined = sender->acceptedAt();
        if (joined > arrived + orderGrace && joined < until && phase.inWindow(joined))
            ++stats.joinsOwed;
        if (joined > arrived + orderGrace && joined < until && phase.inWindow(joined) && !from.joined) {
            ++stats.joinsLost;
            stats.noteLost("the join of lb" + std::to_string(other) + " never reached lb" +
                           std::to_string(index));
        }
        const std::int64_t left = sender->leftAt();
        if (left > arrived + orderGrace && left < until && phase.inWindow(left))
            ++stats.quitsOwed;
        if (left > arrived + orderGrace && left < until && phase.inWindow(left) && !from.quit) {
            ++stats.quitsLost;
            stats.noteLost("the quit of lb" + std::to_string(other) + " never reached lb" +
                           std::to_string(index));
        }
    }
    std::vector<Felling> fellings;
    {
        const std::lock_guard lock(phase.fellingsMutex);
        fellings = phase.fellings;
    }
    std::sort(fellingsHeard.begin(), fellingsHeard.end());
    for (const Felling& felling : fellings) {
        if (!present(felling.sent, until) || felling.by == index)
            continue;
        ++stats.fellingsOwed;
        if (!std::binary_search(fellingsHeard.begin(), fellingsHeard.end(), felling.entity)) {
            ++stats.fellingsLost;
            stats.noteLost("the felling of tree " + std::to_string(felling.entity) + " never reached lb" +
                           std::to_string(index));
        }
    }
}

} // namespace LUM::LoadBot
