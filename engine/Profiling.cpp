/*
 * Keeps one table of timing sections whose index is the id, with a map from name to id beside it.
 * A measurement reads the clock at its start and again at its end: start() and end() pair up
 * through a shared stack of open entries, while a Block holds its own start, and both finish in
 * record(), which adds the run to its section. Table, map and stack are one process-wide state
 * without a lock, so the calls belong on one thread. The last-frame figures move on only when
 * reset() is called.
 */
#include "engine/Profiling.hpp"

#include "engine/ClockImpl.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <utility>

namespace Vesk {

namespace {

struct NameHash {
    using is_transparent = void;
    // Equal text hashes alike as string or string_view, so with the transparent tag and
    // std::equal_to<> a lookup needs no temporary std::string.
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct State {
    std::vector<Profiling::Section> sections;
    std::unordered_map<std::string, Profiling::Id, NameHash, std::equal_to<>> ids;
    // Open start()/end() measurements, innermost last; a Block keeps its own start instead.
    std::vector<std::pair<Profiling::Id, std::int64_t>> open;
};

State& state() {
    static State instance;
    return instance;
}

std::int64_t nowMicros() {
    return Time::ClockImpl::now().getMicroseconds();
}

void record(Profiling::Id id, std::int64_t micros) {
    auto& sections = state().sections;
    // An id that getId() never gave out is dropped here instead of writing past the table.
    if (id >= sections.size())
        return;
    Profiling::Section& section = sections[id];
    ++section.count;
    section.totalMicros += micros;
    section.frameMicros += micros;
    section.maxMicros = std::max(section.maxMicros, micros);
}

} // namespace

void Profiling::reset() {
    for (Section& section : state().sections) {
        section.lastFrameMicros = section.frameMicros;
        section.frameMicros = 0;
    }
}

Profiling::Id Profiling::getId(std::string_view name) {
    State& s = state();
    if (const auto it = s.ids.find(name); it != s.ids.end())
        return it->second;
    // The next free index becomes the id. Sections are only ever appended, never removed, which is
    // what keeps earlier ids valid.
    const Id id = s.sections.size();
    s.sections.push_back(Section{std::string(name)});
    s.ids.emplace(std::string(name), id);
    return id;
}

void Profiling::start(Id id) {
    state().open.emplace_back(id, nowMicros());
}

void Profiling::start(std::string_view name) {
    start(getId(name));
}

void Profiling::end(Id id) {
    const std::int64_t now = nowMicros();
    auto& open = state().open;
    // Searched from the innermost entry, so a section that nests in itself closes its latest start
    // first. With A, B, A open, end(A) removes the last A and leaves B running.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->first == id) {
            record(id, now - it->second);
            // A reverse iterator's base() lies one element further on, so stepping once more gives
            // the forward iterator to this very entry.
            open.erase(std::next(it).base());
            return;
        }
    }
}

void Profiling::end(std::string_view name) {
    end(getId(name));
}

void Profiling::print() {
    std::printf("%-32s %10s %12s %12s %12s\n", "Section", "Count", "Total ms", "Mean us", "Max us");
    for (const Section& section : state().sections) {
        if (section.count == 0)
            continue;
        std::printf("%-32s %10llu %12.3f %12.1f %12lld\n", section.name.c_str(),
                    static_cast<unsigned long long>(section.count),
                    static_cast<double>(section.totalMicros) / 1000.0, section.meanMicros(),
                    static_cast<long long>(section.maxMicros));
    }
    std::fflush(stdout);
}

void Profiling::clear() {
    // Only the name survives; the other fields return to their initial zeros. Measurements still
    // open are untouched and count in full when they end.
    for (Section& section : state().sections)
        section = Section{std::move(section.name)};
}

std::string Profiling::getStats(float minMeanSeconds) {
    std::string text;
    char line[256];
    const double minMeanMicros = static_cast<double>(minMeanSeconds) * 1e6;
    for (const Section& section : state().sections) {
        if (section.count == 0 || section.meanMicros() < minMeanMicros)
            continue;
        std::snprintf(line, sizeof line, "%s: %.3f ms last frame, mean %.1f us, max %lld us, %llu runs\n",
                      section.name.c_str(), static_cast<double>(section.lastFrameMicros) / 1000.0,
                      section.meanMicros(), static_cast<long long>(section.maxMicros),
                      static_cast<unsigned long long>(section.count));
        text += line;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

std::vector<Profiling::Section> Profiling::getSections() {
    return state().sections;
}

Profiling::Block::Block(std::string_view name) : id(getId(name)), startMicros(nowMicros()) {}

Profiling::Block::Block(Id id) : id(id), startMicros(nowMicros()) {}

Profiling::Block::~Block() {
    record(id, nowMicros() - startMicros);
}

} // namespace Vesk
