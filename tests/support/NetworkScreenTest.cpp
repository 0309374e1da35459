#include "support/NetworkScreenTest.h"

#include <thread>

#include "engine/network/HttpClient.h"
#include "navigation/Navigate2D.h"

namespace testsupport {

void NetworkScreenTest::SetUp() {
    HeadlessDirectorTest::SetUp();
    ASSERT_TRUE(server.start());
}

void NetworkScreenTest::TearDown() {
    engine::network::HttpClient::destroyInstance();
    server.stop();
    HeadlessDirectorTest::TearDown();
}

bool NetworkScreenTest::stepFramesUntil(const std::function<bool()>& done,
                                        std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        director()->mainLoop(kFrameSeconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool NetworkScreenTest::waitForEarlierFetches() {
    const bool delivered = stepFramesUntil(
        [] { return engine::network::HttpClient::getInstance()->getPendingRequestCount() == 0; });
    // Handlers post their records during a frame's update; the scene runs them in the next one.
    director()->mainLoop(kFrameSeconds);
    return delivered;
}

velnorzui::Navigate2D* NetworkScreenTest::runFreshScene(bool remote) {
    velnorzui::Navigate2D* scene = velnorzui::Navigate2D::create();
    scene->isRemote = remote;
    if (director()->getRunningScene() == nullptr && director()->getSceneStackSize() == 0) {
        director()->runWithScene(scene);
    } else {
        director()->pushScene(scene);
    }
    director()->mainLoop(kFrameSeconds);
    return scene;
}

}  // namespace testsupport
