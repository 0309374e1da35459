#include "support/HeadlessDirector.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/GLView.h"
#include "screens/ScreenDocuments.h"

namespace testsupport {

void HeadlessDirectorTest::SetUp() {
    // Screen documents kept by an earlier test came from another server.
    velnorzui::ScreenDocuments::shared().reset();
    engine::Director::destroyInstance();
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(engine::GLView::createHeadless());
    director->setAnimationInterval(1.0 / 60);
}

void HeadlessDirectorTest::TearDown() {
    // The client's worker hands its results to the director's scheduler: it goes first.
    engine::network::HttpClient::destroyInstance();
    velnorzui::ScreenDocuments::shared().reset();
    engine::AutoreleasePool::getInstance()->clear();
    engine::Director::destroyInstance();
}

void HeadlessDirectorTest::stepFrames(int count, float deltaSeconds) {
    for (int i = 0; i < count; ++i) {
        director()->mainLoop(deltaSeconds);
    }
}

bool HeadlessDirectorTest::settleWhen(const std::function<bool()>& done, int frameCap) {
    for (int i = 0; i < frameCap; ++i) {
        if (done()) {
            stepFrames(2);  // a pushed scene takes effect in the next frame
            return true;
        }
        stepFrames(1);
    }
    return false;
}

}  // namespace testsupport
