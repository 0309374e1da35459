/*
 * Checks the order and lifetime rules of FrameQueues, which keeps tasks and responses apart, so
 * that draining one leaves the other alone. A task may carry a shared mark: runPendingTasks lets
 * it go, and it runs only once the mark is set, if need be in a later runTasksWhoseWorkIsDone. The
 * callables either write to a local list, so that their order can be compared, or own a shared_ptr
 * whose weak_ptr tells when the queue has dropped them.
 */
#include <atomic>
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

    // Only the two responses present at the start run; the one posted from inside stays, which
    // leaves one pending. Without that, a response that posts another could keep one delivery
    // going for ever.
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
    // Each pointer is later moved into its callable, so the queue becomes the only owner and an
    // expired watch means the callable itself was destroyed.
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
        // The first callable is destroyed before the second is called, not when the whole batch is
        // over. The task is untouched by a delivery, so its pointer lives until the queues go out
        // of scope.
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
    // The empty one comes first, so the drain has to get past it to reach the task that counts.
    queues.postTask(nullptr);
    queues.postTask([&] { ++runs; });
    queues.runPendingTasks();
    EXPECT_EQ(runs, 1);
}

// A task that waits for work of its own (a document on its way) is let go once the view has
// settled, as any task, and runs in the first frame step after its mark is set, whatever the view
// does then; tasks that wait for nothing are not held behind it.
TEST(FrameQueuesTest, ATaskWaitingForItsWorkRunsOnceTheViewHasSettledAndTheWorkIsDone) {
    const struct {
        const char* name;
        bool doneBeforeTheRest;
    } cases[] = {
        {"the work done during the glide", true},
        {"the work done after the rest", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameQueues queues;
        auto work = std::make_shared<std::atomic<bool>>(false);
        std::vector<std::string> ran;
        queues.postTask([&] { ran.push_back("waits for its work"); }, work);
        queues.postTask([&] { ran.push_back("waits for nothing"); });
        // Frames of the glide: the view has not settled, so nothing runs.
        queues.runTasksWhoseWorkIsDone();
        if (c.doneBeforeTheRest) {
            work->store(true);
            queues.runTasksWhoseWorkIsDone();
        }
        // A set mark alone is not enough: the task also has to be let go by runPendingTasks, which
        // has not been called yet.
        EXPECT_TRUE(ran.empty());
        EXPECT_EQ(queues.pendingTaskCount(), 2u);

        // The view has settled.
        queues.runPendingTasks();
        queues.runTasksWhoseWorkIsDone();
        // With the mark already set, the task keeps its place in posting order; otherwise the
        // second task overtakes it.
        if (c.doneBeforeTheRest) {
            EXPECT_EQ(ran, (std::vector<std::string>{"waits for its work", "waits for nothing"}));
            continue;
        }
        EXPECT_EQ(ran, (std::vector<std::string>{"waits for nothing"}));
        EXPECT_EQ(queues.pendingTaskCount(), 0u) << "let go, it waits only for its work";
        queues.runPendingTasks();
        queues.runTasksWhoseWorkIsDone();
        EXPECT_EQ(ran.size(), 1u);
        work->store(true);
        queues.runTasksWhoseWorkIsDone();
        // This second call would run the task twice if it were not removed after the first.
        queues.runTasksWhoseWorkIsDone();
        EXPECT_EQ(ran, (std::vector<std::string>{"waits for nothing", "waits for its work"})) << "once";
    }
}

TEST(FrameQueuesTest, TasksLetGoRunAsTheirWorkIsDoneAndUnrunOnesGoWithTheQueues) {
    auto first = std::make_shared<std::atomic<bool>>(false);
    auto second = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::string> ran;
    std::weak_ptr<int> unrunWatch;
    {
        FrameQueues queues;
        auto held = std::make_shared<int>(1);
        unrunWatch = held;
        queues.postTask([&, held = std::move(held)] { ran.push_back("first"); }, first);
        queues.postTask([&] { ran.push_back("second"); }, second);
        // Lets both tasks go; neither runs, as both marks are still unset.
        queues.runPendingTasks();
        // The second's work is done first: it does not wait behind the first.
        second->store(true);
        queues.runTasksWhoseWorkIsDone();
        EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
    }
    // The first mark is never set, so destroying the queues has to drop its task without running
    // it; the list still holds only the second.
    EXPECT_TRUE(unrunWatch.expired()) << "a task whose work never came goes unrun with its scene";
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
}

}  // namespace
