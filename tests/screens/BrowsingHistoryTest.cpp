/*
 * Checks the forward list of BrowsingHistory on its own, with no director or real screens. Screens
 * left go in through left() and come out last in, first out through takeForward(), while
 * screenEntered() clears what remains unless expectKeepingForward() announced that very screen
 * beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/BrowsingHistory.h"

namespace {

using velnorzui::BrowsingHistory;
using velnorzui::VisitedScreen;

VisitedScreen screen(const std::string& address) {
    return {address, false, engine::Rect(0, 0, 960, 640)};
}

std::vector<std::string> addresses(const BrowsingHistory& history) {
    std::vector<std::string> result;
    for (const VisitedScreen& visited : history.forwardScreens()) {
        result.push_back(visited.address);
    }
    return result;
}

TEST(BrowsingHistoryTest, ForwardOpensTheScreensLeftInTheOrderBackWouldHaveShownThem) {
    BrowsingHistory history;
    // Home from A, B, C takes C first, then B, then A.
    history.left(screen("C"));
    history.left(screen("B"));
    history.left(screen("A"));
    EXPECT_EQ(addresses(history), (std::vector<std::string>{"A", "B", "C"}));
    for (const char* expected : {"A", "B", "C"}) {
        const auto next = history.takeForward();
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->address, expected);
    }
    EXPECT_FALSE(history.takeForward().has_value());
}

TEST(BrowsingHistoryTest, TheHomeScreenIsNeverKeptForForward) {
    BrowsingHistory history;
    // An empty address is what marks the home screen here.
    history.left(screen(""));
    EXPECT_EQ(history.forwardCount(), 0u);
}

TEST(BrowsingHistoryTest, AnotherScreenOpenedClearsTheScreensAhead) {
    BrowsingHistory history;
    history.left(screen("B"));
    history.left(screen("A"));
    // The history gets only a pointer to tell screens apart, so the address of an int will do.
    const int opened = 0;
    history.screenEntered(&opened);
    EXPECT_EQ(history.forwardCount(), 0u);
}

TEST(BrowsingHistoryTest, AScreenForwardOrRefreshOpensKeepsTheScreensAhead) {
    BrowsingHistory history;
    history.left(screen("C"));
    history.left(screen("B"));
    // Both ints are 0; it is their differing addresses that make them two screens.
    const int forwardScreen = 0;
    const int laterScreen = 0;
    ASSERT_TRUE(history.takeForward().has_value());
    history.expectKeepingForward(&forwardScreen);
    history.screenEntered(&forwardScreen);
    // B was taken by takeForward(), so C alone is left to be kept.
    EXPECT_EQ(addresses(history), (std::vector<std::string>{"C"}));
    // The expectation holds once: the next screen opened clears the list.
    history.screenEntered(&laterScreen);
    EXPECT_EQ(history.forwardCount(), 0u);
}

}  // namespace
