/*
 * Checks the profiler's table of sections: runs counted by id, by name and by a scoped Block, and
 * frame time that moves on at each reset. The table is shared by the whole process, so both tests
 * call clear() first and use names that begin with Test::. Results are read back through
 * getSections() and through the text of getStats().
 */
#include "engine/Profiling.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Gives null for an unknown name. The pointer leads into the vector passed in, so when that is a
// temporary it must be used within the same expression or the Section copied out.
const Vesk::Profiling::Section* find(const std::vector<Vesk::Profiling::Section>& sections,
                                     const std::string& name) {
    const auto it =
        std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.name == name; });
    return it == sections.end() ? nullptr : &*it;
}

TEST(Profiling, CountsRunsByIdNameAndBlockAndForgetsOnClear) {
    Vesk::Profiling::clear();
    const auto id = Vesk::Profiling::getId("Test::outer()");
    EXPECT_EQ(id, Vesk::Profiling::getId("Test::outer()"));
    Vesk::Profiling::start(id);
    Vesk::Profiling::start("Test::inner()");
    Vesk::Profiling::end("Test::inner()");
    Vesk::Profiling::end(id);
    // Each pass builds and destroys one Block, so three passes must count as three runs.
    for (int i = 0; i < 3; ++i)
        Vesk::Profiling::Block block("Test::block()");
    // An end without a start counts no run, but the name still gets a section: the check of its
    // count below relies on finding one.
    Vesk::Profiling::end("Test::never started()");

    auto sections = Vesk::Profiling::getSections();
    ASSERT_NE(find(sections, "Test::outer()"), nullptr);
    EXPECT_EQ(find(sections, "Test::outer()")->count, 1u);
    EXPECT_EQ(find(sections, "Test::inner()")->count, 1u);
    // The inner run lies wholly inside the outer one. Equality is allowed because both may come
    // out as the same number of microseconds.
    EXPECT_GE(find(sections, "Test::outer()")->totalMicros, find(sections, "Test::inner()")->totalMicros);
    EXPECT_EQ(find(sections, "Test::block()")->count, 3u);
    EXPECT_EQ(find(sections, "Test::never started()")->count, 0u);

    const std::string stats = Vesk::Profiling::getStats();
    EXPECT_NE(stats.find("Test::block()"), std::string::npos) << stats;
    EXPECT_EQ(stats.find("never started"), std::string::npos) << "unmeasured sections stay off the overlay";
    EXPECT_EQ(Vesk::Profiling::getStats(3600.0f), "");

    Vesk::Profiling::clear();
    // Clearing zeroes the counts but keeps the sections, so this lookup still finds an entry.
    EXPECT_EQ(find(Vesk::Profiling::getSections(), "Test::block()")->count, 0u);
    EXPECT_EQ(Vesk::Profiling::getId("Test::outer()"), id) << "ids survive clear";
}

TEST(Profiling, ResetMovesThisFrameIntoLastFrame) {
    Vesk::Profiling::clear();
    Vesk::Profiling::reset();
    { Vesk::Profiling::Block block("Test::frame()"); }
    auto section = *find(Vesk::Profiling::getSections(), "Test::frame()");
    EXPECT_EQ(section.lastFrameMicros, 0);
    // The single run since clear() lies in the current frame, so both figures agree; the next
    // reset must hand that amount to lastFrameMicros.
    EXPECT_EQ(section.frameMicros, section.totalMicros);
    Vesk::Profiling::reset();
    section = *find(Vesk::Profiling::getSections(), "Test::frame()");
    EXPECT_EQ(section.lastFrameMicros, section.totalMicros);
    EXPECT_EQ(section.frameMicros, 0);
}

} // namespace
