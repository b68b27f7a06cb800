// What a bot heard, and what the server owed it. A server may thin the moves of far players on
// purpose, so a missing move is lost only if the server had to deliver it:
// - every move of a bot inside the near range around the receiver (its view plus the server's
//   margin; the tool's --near, the view by default), less a slack for the distance both walk
//   between their reports, so that a move at the edge of the range is not owed;
// - every move that changed the sender's speed (a turn or a stop) inside the far range (--far),
//   less the same slack;
// - every chat line, join, quit and felled tree, to everyone.
// Only what was sent inside the measured window and after the receiver was accepted is owed, and
// only until a little before it left or the run ended.
#include "bench/server/Bot.hpp"
#include "network/Messages.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace LUM::LoadBot {

namespace M = Network::Messages;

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
    // Most questions are about a relay that just arrived, sent a few of this bot's moves ago.
    for (std::uint32_t back = 1; back <= std::min(count, 16u); ++back)
        if (move(count - back).sent <= t)
            return &move(count - back);
    // The first move sent after `t`; the one before it is where this bot stood.
    const std::uint32_t after = phase.moves.firstSentFrom(index, 0, count, t + 1);
    return after == 0 ? nullptr : &move(after - 1);
}

std::uint32_t Bot::moveAt(std::int64_t t, std::uint32_t earlier) const {
    const std::uint32_t count = movesPublished();
    if (earlier == noMove) {
        const std::uint32_t after = phase.moves.firstSentFrom(index, 0, count, t + 1);
        return after == 0 ? noMove : after - 1;
    }
    while (earlier + 1 < count && move(earlier + 1).sent <= t)
        ++earlier;
    return earlier;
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
    const MoveRecord* mine = positionAt(record.sent);
    return mine != nullptr && owedFrom(record, *mine);
}

bool Bot::owedFrom(const MoveRecord& record, const MoveRecord& mine) const {
    const float dx = std::abs(record.x - mine.x), dy = std::abs(record.y - mine.y);
    const auto within = [&](float halfWidth, float halfHeight) {
        return dx <= halfWidth - nearSlack && dy <= halfHeight - nearSlack;
    };
    return within(phase.nearHalfWidth, phase.nearHalfHeight) ||
           (record.speedChanged && within(phase.farHalfWidth, phase.farHalfHeight));
}

bool Bot::beyondReach(std::uint32_t senderIndex, std::uint32_t first, std::uint32_t upTo) const {
    const MoveRecord& start = phase.moves.at(senderIndex, first);
    const MoveRecord& end = phase.moves.at(senderIndex, upTo - 1);
    const MoveRecord* mine = positionAt(start.sent);
    if (mine == nullptr)
        return false;
    // The sender walks from its first move of the gap to its last; this bot from its own move
    // before that to its own before the last.
    const float seconds = static_cast<float>(2 * end.sent - start.sent - mine->sent) / 1e6f;
    const float reach = Walker::walkSpeed * seconds;
    const float halfWidth = std::max(phase.nearHalfWidth, phase.farHalfWidth) - nearSlack;
    const float halfHeight = std::max(phase.nearHalfHeight, phase.farHalfHeight) - nearSlack;
    return std::abs(start.x - mine->x) - reach > halfWidth ||
           std::abs(start.y - mine->y) - reach > halfHeight;
}

std::uint32_t Bot::senderOfMove(const Frame& frame) const {
    if (frame.channel != playerChannel || frame.size < 29 || frame.payload[0] != M::playerMoveKind)
        return 0;
    std::uint32_t number = 0;
    for (int i = 4; i >= 1; --i)
        number = number << 8 | static_cast<unsigned char>(frame.payload[i]);
    return phase.botOfNumber[number & (phase.botOfNumber.size() - 1)].load(std::memory_order_relaxed);
}

void Bot::prefetchSender(const Frame& frame) const {
    if (const std::uint32_t sender = senderOfMove(frame); sender != 0) {
        phase.moves.prefetchCount(sender);
        if (sender < heard.size())
            __builtin_prefetch(&heard[sender]);
    }
}

void Bot::prefetchRecord(const Frame& frame) const {
    if (const std::uint32_t sender = senderOfMove(frame); sender != 0) {
        bool tagged = false;
        const std::uint32_t seq = tagSeq(frame.payload + 13, tagged);
        if (tagged && seq < phase.moves.getCapacity())
            __builtin_prefetch(&phase.moves.at(sender, seq));
    }
}

void Bot::onMove(std::uint32_t number, const char* payload, std::int64_t now) {
    // Only the sender's index: its bot lies cold in memory, its moves do not.
    const std::uint32_t senderIndex = phase.botOfNumber[number & (phase.botOfNumber.size() - 1)];
    bool tagged = false;
    const std::uint32_t seq = tagSeq(payload + 13, tagged);
    if (phase.bot(senderIndex) == nullptr || !tagged || seq >= phase.moves.count(senderIndex)) {
        ++stats.unknownMoves;
        return;
    }
    const MoveRecord& record = phase.moves.at(senderIndex, seq);
    const bool measured = phase.inWindow(record.sent);
    if (measured) {
        ++stats.movesReceived;
        // A thinned far move waits for the server's next periodic update on purpose, so only what is
        // owed at full rate counts towards the relay latency.
        if (owedMove(record, now + 1)) {
            ++stats.owedMovesReceived;
            stats.addLatency(record.sent, now - record.sent,
                             (senderIndex - 1) % phase.servers != (index - 1) % phase.servers);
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
    checkMissing(senderIndex, from, seq, from.chat, now);
    from.move = seq + 1;
}

void Bot::onChat(std::uint32_t number, const char* text, std::size_t size) {
    const std::uint32_t senderIndex = phase.botOfNumber[number & (phase.botOfNumber.size() - 1)];
    const Bot* sender = phase.bot(senderIndex);
    // "lb<index> line <seq>"
    const std::string_view line(text, size);
    const auto space = line.rfind(' ');
    if (sender == nullptr || space == std::string_view::npos)
        return;
    std::uint32_t seq = 0;
    for (const char c : line.substr(space + 1))
        seq = seq * 10 + static_cast<std::uint32_t>(c - '0');
    if (seq >= phase.chats.count(senderIndex))
        return;
    if (phase.inWindow(phase.chats.at(senderIndex, seq).sent))
        ++stats.chatsReceived;
    Heard& from = heardFrom(senderIndex);
    if (seq < from.chat)
        return;
    checkMissing(senderIndex, from, from.move, seq, nowMicros());
    from.chat = seq + 1;
}

void Bot::checkMissing(std::uint32_t senderIndex, Heard& from, std::uint32_t moveUpTo, std::uint32_t chatUpTo,
                       std::int64_t until) {
    const MoveBook& moves = phase.moves;
    if (from.move < moveUpTo) {
        // Nothing sent before this bot arrived is owed: start there.
        const std::int64_t start = std::max(acceptedAt(), phase.measureFrom.load());
        std::uint32_t seq = from.move;
        if (moves.at(senderIndex, seq).sent < start)
            seq = moves.firstSentFrom(senderIndex, seq, moveUpTo, start);
        // The gap is in time order, and so is where this bot stood meanwhile.
        std::uint32_t mine = noMove;
        if (seq < moveUpTo && beyondReach(senderIndex, seq, moveUpTo))
            seq = moveUpTo;
        for (; seq < moveUpTo; ++seq) {
            const MoveRecord& record = moves.at(senderIndex, seq);
            if (!present(record.sent, until))
                continue;
            mine = moveAt(record.sent, mine);
            if (mine != noMove && owedFrom(record, move(mine))) {
                ++stats.movesLost;
                stats.noteLost("move " + std::to_string(seq) + " of lb" + std::to_string(senderIndex) +
                               " (sent at " + std::to_string(record.sent / 1000) + " ms, at " +
                               std::to_string(static_cast<int>(record.x)) + "," +
                               std::to_string(static_cast<int>(record.y)) +
                               (record.speedChanged ? ", a change of speed" : "") + ") never reached lb" +
                               std::to_string(index) + " (at " +
                               std::to_string(static_cast<int>(move(mine).x)) + "," +
                               std::to_string(static_cast<int>(move(mine).y)) + ")");
            }
        }
    }
    if (from.chat >= chatUpTo)
        return;
    const Bot& sender = *phase.bot(senderIndex);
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
        checkMissing(other, from, sender->movesPublished(), sender->chatsPublished(), until);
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
