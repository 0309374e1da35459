/*
 * Checks what a scene does to the window when it comes on screen: it sets the clear colour from
 * its background and, if it has a cursor sprite, hides the system pointer. Scenes are run, pushed
 * and popped, with a frame stepped after each change so that it takes effect. The pointer is
 * tracked by a counter that is negative while hidden, and hiding and showing must balance over the
 * whole path.
 */
#include "engine/platform/Cursor.h"
#include "engine/platform/GLState.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"

namespace {

using velnorzui::Navigate2D;

class SceneEntryTest : public testsupport::HeadlessDirectorTest {
  protected:
    // A scene with a cursor sprite, as the builder makes one when "cursor.png" is there.
    Navigate2D* sceneWithCursor(const engine::Color3B& colour) {
        Navigate2D* scene = Navigate2D::create();
        scene->backgroundColor = colour;
        scene->cursorSprite = engine::Sprite::create("cursor.png");
        // A helper that returns a value cannot use ASSERT_NE, which returns nothing, so the
        // failure is recorded here and the branch below avoids the null pointer.
        EXPECT_NE(scene->cursorSprite, nullptr);
        if (scene->cursorSprite != nullptr) {
            scene->addChild(scene->cursorSprite, 200);
            scene->cursorEnabled = true;
        }
        return scene;
    }

    testsupport::ScreenResources resources;
};

TEST_F(SceneEntryTest, EnteringClearsTheWindowInTheBackgroundColour) {
    Navigate2D* scene = Navigate2D::create();
    scene->backgroundColor = engine::Color3B(255, 128, 0);
    director()->runWithScene(scene);
    stepFrames(1);
    const engine::Color4F clear = engine::getClearColor();
    EXPECT_FLOAT_EQ(clear.r, 1.0f);
    // 128 / 255 = 0.50196; channels go from 0..255 to 0..1.
    EXPECT_NEAR(clear.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(clear.b, 0.0f);
    EXPECT_FLOAT_EQ(clear.a, 1.0f);
}

TEST_F(SceneEntryTest, PointerStaysHiddenWhileEitherSceneIsOnScreenAndComesBackBalanced) {
    // Kept as the baseline, since the counter need not start at 0.
    const int shown = engine::getCursorDisplayCounter();
    // The grey values 1 and 2 serve as marks: the clear colour tells which scene was entered last.
    director()->runWithScene(sceneWithCursor(engine::Color3B(1, 1, 1)));
    stepFrames(1);
    EXPECT_LT(engine::getCursorDisplayCounter(), 0) << "hidden over the first scene";

    director()->pushScene(sceneWithCursor(engine::Color3B(2, 2, 2)));
    stepFrames(1);
    EXPECT_LT(engine::getCursorDisplayCounter(), 0) << "hidden over the second scene";
    EXPECT_NEAR(engine::getClearColor().r, 2.0f / 255, 1e-6f);

    director()->popScene();
    stepFrames(1);
    EXPECT_LT(engine::getCursorDisplayCounter(), 0);
    EXPECT_NEAR(engine::getClearColor().r, 1.0f / 255, 1e-6f) << "the first scene's colour again";

    director()->popScene();
    stepFrames(1);
    // Equality, not just a visible pointer: a surplus show or hide would shift the counter for
    // whatever runs next.
    EXPECT_EQ(engine::getCursorDisplayCounter(), shown);
}

TEST_F(SceneEntryTest, WithoutACursorSpriteTheSystemPointerStaysVisible) {
    const int shown = engine::getCursorDisplayCounter();
    director()->runWithScene(Navigate2D::create());
    stepFrames(1);
    EXPECT_EQ(engine::getCursorDisplayCounter(), shown) << "no sprite: the system pointer stays";

    director()->pushScene(sceneWithCursor(engine::Color3B(2, 2, 2)));
    stepFrames(1);
    // The first scene left the pointer alone, so the hiding comes from the second one and has to
    // be undone when it goes.
    EXPECT_LT(engine::getCursorDisplayCounter(), 0) << "the sprite stands in for it";

    director()->popScene();
    stepFrames(1);
    EXPECT_EQ(engine::getCursorDisplayCounter(), shown) << "back on the scene without a sprite";
}

}  // namespace
