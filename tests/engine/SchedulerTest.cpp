// When functions handed to the main thread run, relative to the nodes' updates of a frame.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/Scheduler.h"
#include "engine/scene/Node.h"

namespace {

using engine::Node;
using engine::Scheduler;
using Entries = std::vector<std::string>;

// A node whose update writes into the journal and hands the main thread a function.
class JournalNode : public Node {
  public:
    JournalNode(Scheduler& scheduler, Entries& journal) : _scheduler(scheduler), _journal(journal) {}
    void update(float) override {
        _journal.push_back("node update");
        _scheduler.performFunctionInMainThread([this] { _journal.push_back("queued by the node"); });
    }

  private:
    Scheduler& _scheduler;
    Entries& _journal;
};

// What a worker thread hands over between frames is seen by the nodes in the next frame itself
// (a response is delivered, then a scene runs its completion); what is queued during the frame,
// by a node or by such a function, runs at the end of that frame; what those queue, in the next.
TEST(SchedulerTest, FunctionsFromBetweenFramesRunBeforeTheNodesAndTheFramesOwnAfterThem) {
    Scheduler scheduler;
    Entries journal;
    JournalNode node(scheduler, journal);
    scheduler.scheduleUpdate(&node, 0, false);

    std::thread worker([&scheduler, &journal] {
        scheduler.performFunctionInMainThread([&scheduler, &journal] {
            journal.push_back("from the worker");
            scheduler.performFunctionInMainThread([&scheduler, &journal] {
                journal.push_back("queued by the worker's function");
                scheduler.performFunctionInMainThread([&journal] { journal.push_back("queued at the end"); });
            });
        });
    });
    worker.join();

    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Entries{"from the worker", "node update", "queued by the worker's function",
                                "queued by the node"}));
    journal.clear();
    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Entries{"queued at the end", "node update", "queued by the node"}));
    scheduler.unscheduleUpdate(&node);
}

}  // namespace
