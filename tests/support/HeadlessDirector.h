#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/Director.h"

namespace testsupport {

inline constexpr float kFrameSeconds = 1.0f / 60.0f;

// A fresh director with a headless 960 x 640 view for every test; torn down afterwards so no
// scene, texture or listener leaks from one test into the next.
class HeadlessDirectorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    engine::Director* director() const { return engine::Director::getInstance(); }
    // Runs whole frames with a fixed elapsed time.
    void stepFrames(int count, float deltaSeconds = kFrameSeconds);
    // Runs frames until `done()` holds, then two more so that a scene pushed meanwhile takes
    // effect; false if `done()` still fails after `frameCap` frames.
    bool settleWhen(const std::function<bool()>& done, int frameCap);
};

}  // namespace testsupport
