#include "runtime/HandlerList.hpp"

#include "tests/runtime/Probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Drovel {
namespace {

using ::testing::ElementsAre;

// The order of a list as "name:priority" labels.
std::vector<std::string> order(const HandlerList& list) {
    std::vector<std::string> labels;
    if (const auto entries = list.snapshot())
        for (std::size_t i = 0; i < entries->size(); ++i)
            labels.push_back(entries->components[i]->name + ":" + std::to_string(entries->priorities[i]));
    return labels;
}

RequestEntry entryOf(Component& component, std::int32_t priority = 0) {
    return RequestEntry{&component, [](Message&) {}, false, priority};
}

TEST(HandlerList, AComponentWithSeveralEntriesMovesOnlyItsFirstAndLosesThemAllTogether) {
    Testing::Probe a("a"), b("b"), c("c");
    HandlerList list;
    list.insert(entryOf(a));
    list.insert(entryOf(b));
    list.insert(entryOf(a, 3));
    list.insert(entryOf(c, 1));
    EXPECT_THAT(order(list), ElementsAre("b:0", "a:0", "c:1", "a:3"));

    EXPECT_TRUE(list.changePriority(&a, 2));
    EXPECT_THAT(order(list), ElementsAre("b:0", "c:1", "a:2", "a:3"));
    EXPECT_TRUE(list.changePriority(&a, 3));
    EXPECT_THAT(order(list), ElementsAre("b:0", "c:1", "a:3", "a:3"));
    // Moving back past equals, then onto an equal: the moved entry goes first among them.
    EXPECT_TRUE(list.changePriority(&b, 1));
    EXPECT_THAT(order(list), ElementsAre("b:1", "c:1", "a:3", "a:3"));
    EXPECT_TRUE(list.changePriority(&c, 1));
    EXPECT_THAT(order(list), ElementsAre("c:1", "b:1", "a:3", "a:3"));

    EXPECT_EQ(list.removeAll(&a), 2u);
    EXPECT_EQ(list.removeAll(&a), 0u);
    EXPECT_FALSE(list.changePriority(&a, 0));
    EXPECT_EQ(list.removeAll(&b), 1u);
    EXPECT_THAT(order(list), ElementsAre("c:1"));

    // Coming back after removal, the component is found by its new priority.
    list.insert(entryOf(a, -4));
    EXPECT_TRUE(list.changePriority(&a, 9));
    EXPECT_THAT(order(list), ElementsAre("c:1", "a:9"));
}

TEST(HandlerList, ASnapshotKeepsItsViewWhileTheListChanges) {
    Testing::Probe a("a"), b("b");
    HandlerList list;
    list.insert(entryOf(a));
    const auto before = list.snapshot();
    list.insert(entryOf(b));
    list.changePriority(&a, -1);
    EXPECT_EQ(before->size(), 1u);
    EXPECT_THAT(order(list), ElementsAre("a:-1", "b:0"));
    // Nobody holds the old view any more, so later edits need no copy.
    const auto* storage = list.snapshot().get();
    list.changePriority(&a, 5);
    EXPECT_EQ(list.snapshot().get(), storage);
}

} // namespace
} // namespace Drovel
