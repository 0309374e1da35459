#include "support/NetworkScreenTest.h"

#include <thread>

#include "engine/image/DecodePool.h"
#include "engine/network/HttpClient.h"
#include "navigation/Navigate2D.h"

namespace testsupport {

namespace {

// A decoded test picture reaches its scene's queue within this many frames: one to deliver the
// decode, one for the upload, one for the scene to run the record.
constexpr int kFramesFromDecodeToScene = 4;

}  // namespace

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
    // Pictures decode off the main thread; then come the frames that hand each result to the
    // texture cache, upload it and post its record to its scene.
    engine::DecodePool::getInstance()->waitUntilDecoded();
    stepFrames(kFramesFromDecodeToScene);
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
