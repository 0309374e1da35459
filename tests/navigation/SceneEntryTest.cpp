#include "engine/platform/Cursor.h"
#include "engine/platform/GLState.h"
#include "navigation/Navigate2D.h"
#include "support/HeadlessDirector.h"

namespace {

using velnorzui::Navigate2D;

class SceneEntryTest : public testsupport::HeadlessDirectorTest {};

TEST_F(SceneEntryTest, EnteringClearsTheWindowInTheBackgroundColour) {
    Navigate2D* scene = Navigate2D::create();
    scene->backgroundColor = engine::Color3B(255, 128, 0);
    director()->runWithScene(scene);
    stepFrames(1);
    const engine::Color4F clear = engine::getClearColor();
    EXPECT_FLOAT_EQ(clear.r, 1.0f);
    EXPECT_NEAR(clear.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(clear.b, 0.0f);
    EXPECT_FLOAT_EQ(clear.a, 1.0f);
}

TEST_F(SceneEntryTest, PointerStaysHiddenWhileEitherSceneIsOnScreenAndComesBackBalanced) {
    const int shown = engine::getCursorDisplayCounter();
    Navigate2D* first = Navigate2D::create();
    first->backgroundColor = engine::Color3B(1, 1, 1);
    director()->runWithScene(first);
    stepFrames(1);
    EXPECT_LT(engine::getCursorDisplayCounter(), 0) << "hidden over the first scene";

    Navigate2D* second = Navigate2D::create();
    second->backgroundColor = engine::Color3B(2, 2, 2);
    director()->pushScene(second);
    stepFrames(1);
    EXPECT_LT(engine::getCursorDisplayCounter(), 0) << "hidden over the second scene";
    EXPECT_NEAR(engine::getClearColor().r, 2.0f / 255, 1e-6f);

    director()->popScene();
    stepFrames(1);
    EXPECT_LT(engine::getCursorDisplayCounter(), 0);
    EXPECT_NEAR(engine::getClearColor().r, 1.0f / 255, 1e-6f) << "the first scene's colour again";

    director()->popScene();
    stepFrames(1);
    EXPECT_EQ(engine::getCursorDisplayCounter(), shown);
}

}  // namespace
