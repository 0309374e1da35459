#pragma once

#include <gtest/gtest.h>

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
};

}  // namespace testsupport
