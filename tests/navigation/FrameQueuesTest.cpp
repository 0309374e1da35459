#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/FrameQueues.h"

namespace {

using velnorzui::FrameQueues;

TEST(FrameQueuesTest, EachQueueRunsInPostingOrderAndWhatADrainPostsWaitsForTheNext) {
    FrameQueues queues;
    std::vector<std::string> ran;
    queues.postTask([&] { ran.push_back("task 1"); });
    queues.postResponse([&] {
        ran.push_back("response 1");
        queues.postResponse([&] { ran.push_back("response posted while delivering"); });
    });
    queues.postTask([&] { ran.push_back("task 2"); });
    queues.postResponse([&] { ran.push_back("response 2"); });
    EXPECT_EQ(queues.pendingTaskCount(), 2u);
    EXPECT_EQ(queues.pendingResponseCount(), 2u);

    queues.deliverPendingResponses();
    EXPECT_EQ(ran, (std::vector<std::string>{"response 1", "response 2"}));
    EXPECT_EQ(queues.pendingTaskCount(), 2u);
    EXPECT_EQ(queues.pendingResponseCount(), 1u);

    queues.runPendingTasks();
    queues.deliverPendingResponses();
    EXPECT_EQ(ran, (std::vector<std::string>{"response 1", "response 2", "task 1", "task 2",
                                             "response posted while delivering"}));
    EXPECT_EQ(queues.pendingTaskCount(), 0u);
    EXPECT_EQ(queues.pendingResponseCount(), 0u);
}

TEST(FrameQueuesTest, WhatADeliveryHoldsGoesRightAfterItRanAndUndeliveredWorkGoesWithTheQueues) {
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    const std::weak_ptr<int> firstWatch = first;
    const std::weak_ptr<int> secondWatch = second;
    bool firstGoneWhenSecondRan = false;
    std::weak_ptr<int> unrunWatch;
    {
        FrameQueues queues;
        queues.postResponse([held = std::move(first)] {});
        queues.postResponse([&, held = std::move(second)] { firstGoneWhenSecondRan = firstWatch.expired(); });
        auto unrun = std::make_shared<int>(3);
        unrunWatch = unrun;
        queues.postTask([held = std::move(unrun)] {});
        queues.deliverPendingResponses();
        EXPECT_TRUE(firstGoneWhenSecondRan);
        EXPECT_TRUE(secondWatch.expired());
        EXPECT_FALSE(unrunWatch.expired());
    }
    EXPECT_TRUE(unrunWatch.expired());
}

TEST(FrameQueuesTest, AnEmptyCallableIsSkipped) {
    FrameQueues queues;
    int runs = 0;
    queues.postTask(nullptr);
    queues.postTask([&] { ++runs; });
    queues.runPendingTasks();
    EXPECT_EQ(runs, 1);
}

}  // namespace
