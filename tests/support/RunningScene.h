#pragma once

#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"

namespace testsupport {

// A fresh director running one empty scene, met by one frame.
class RunningSceneTest : public HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        scene = engine::Scene::create();
        director()->runWithScene(scene);
        stepFrames(1);
    }

    engine::Scene* scene = nullptr;
};

}  // namespace testsupport
