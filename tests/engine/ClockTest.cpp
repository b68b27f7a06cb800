#include "engine/Clock.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

TEST(Clock, RestartCountsFromTheLastRestart) {
    Vesk::Time::Clock clock;
    const auto before = Vesk::Time::ClockImpl::now();
    const std::int64_t first = clock.restart();
    EXPECT_GE(first, 0);
    EXPECT_GE(clock.getElapsed(), 0);
    EXPECT_LE(clock.getElapsed(), Vesk::Time::ClockImpl::now() - before);
}

TEST(Clock, TimePointsPrintAsLocalDateAndTime) {
    std::ostringstream out;
    out << Vesk::Time::ClockImpl::now();
    EXPECT_TRUE(std::regex_match(out.str(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})")))
        << out.str();
    const Vesk::Time::TimePoint a(1'000'000), b(3'500'000);
    EXPECT_EQ(b - a, 2'500'000);
}

} // namespace
