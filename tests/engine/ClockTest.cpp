/*
 * Checks that elapsed time counts from the last restart, that time points print in a fixed shape,
 * and that subtracting them gives the plain difference.
 */
#include "engine/Clock.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <sstream>

namespace {

TEST(Clock, RestartCountsFromTheLastRestart) {
    Vesk::Time::Clock clock;
    const auto before = Vesk::Time::ClockImpl::now();
    const std::int64_t first = clock.restart();
    EXPECT_GE(first, 0);
    const std::int64_t sinceRestart = clock.getElapsed();
    // Read last, while `before` was read ahead of the restart, so this span encloses the one
    // measured by the clock and bounds it from above.
    const std::int64_t sinceBefore = Vesk::Time::ClockImpl::now() - before;
    EXPECT_GE(sinceRestart, 0);
    EXPECT_LE(sinceRestart, sinceBefore);
}

TEST(Clock, TimePointsPrintAsLocalDateAndTime) {
    std::ostringstream out;
    out << Vesk::Time::ClockImpl::now();
    // "2026-12-18 10:04:05.123456": digits everywhere but the separators.
    const std::string shape = "dddd-dd-dd dd:dd:dd.dddddd";
    const std::string text = out.str();
    // Stops the test on a mismatch, since the loop indexes the text by the shape's positions.
    ASSERT_EQ(text.size(), shape.size()) << text;
    for (std::size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                    : text[i] == shape[i])
            << text;
    const Vesk::Time::TimePoint a(1'000'000), b(3'500'000);
    EXPECT_EQ(b - a, 2'500'000);
}

} // namespace
