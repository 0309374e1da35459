#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "support/HeadlessDirector.h"
#include "support/TestHttpServer.h"

namespace velnorzui {
class Navigate2D;
}

namespace testsupport {

// A headless director with the project's test HTTP server running on 127.0.0.1, for tests of
// fetches that end in scenes and widgets. The HTTP client is destroyed before the director (its
// deliveries ride on the director's scheduler) and before the server stops.
class NetworkScreenTest : public HeadlessDirectorTest {
  protected:
    static constexpr std::chrono::milliseconds kNetworkDeadline{15000};

    void SetUp() override;
    void TearDown() override;

    // Steps whole frames, pausing a millisecond between them so the worker can finish transfers,
    // until `done` holds or the deadline passes. False on the deadline.
    bool stepFramesUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds deadline = kNetworkDeadline);
    // Steps frames until every fetch sent so far has been delivered or dropped, and the pictures
    // among them decoded and handed to their scenes, so every completion has run. False on the
    // deadline.
    bool waitForEarlierFetches();
    // A plain navigation scene, run (or pushed over the running one) and entered.
    velnorzui::Navigate2D* runFreshScene(bool remote = false);

    TestHttpServer server;
};

}  // namespace testsupport
