/*
 * Launches the application delegate on a headless director and checks what the launch leaves
 * behind: the view that was there, the frame interval, the running showcase and the widget
 * registry. The last test goes to the background and back, which stops and restarts frames but
 * must keep the scene and its view.
 */
#include "app/AppDelegate.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "screens/WidgetRegistry.h"
#include "support/HeadlessDirector.h"

namespace {

using velnorzui::Navigate2D;

// The delegate on a director that already has a (headless) view: launching reuses it.
class AppDelegateTest : public testsupport::HeadlessDirectorTest {
  protected:
    AppDelegate delegate;
};

TEST_F(AppDelegateTest, LaunchKeepsTheViewSetsSixtyFramesAndRunsTheShowcase) {
    engine::GLView* view = director()->getOpenGLView();
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    EXPECT_EQ(director()->getOpenGLView(), view);
    EXPECT_EQ(director()->getAnimationInterval(), 1.0 / 60);
    stepFrames(1);
    auto* showcase = dynamic_cast<Navigate2D*>(director()->getRunningScene());
    ASSERT_NE(showcase, nullptr);
    EXPECT_EQ(showcase->backgroundColor, engine::Color3B::WHITE);
    EXPECT_EQ(showcase->registeredWidgets.size(), 3u);
    EXPECT_EQ(engine::Application::getInstance(), &delegate);
}

TEST_F(AppDelegateTest, LaunchFillsTheWidgetRegistry) {
    // Emptied first, so the four factories counted below can come from this launch alone and not
    // from an earlier test in the same process.
    velnorzui::widgetFactories().clear();
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    EXPECT_EQ(velnorzui::widgetFactories().size(), 4u);
    EXPECT_EQ(velnorzui::widgetFactories().count("label"), 1u);
    EXPECT_EQ(velnorzui::widgetFactories().count("image"), 1u);
    EXPECT_EQ(velnorzui::widgetFactories().count("jump"), 1u);
    EXPECT_EQ(velnorzui::widgetFactories().count("pyramid"), 1u);
}

TEST_F(AppDelegateTest, BackgroundStopsAndForegroundRestartsFramesWithoutTouchingTheView) {
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    stepFrames(1);
    auto* showcase = static_cast<Navigate2D*>(director()->getRunningScene());
    // Half the default 960 x 640 window each way: the rect keeps the window's 3:2 shape, and
    // differs from the starting view, so a reset on return would show.
    showcase->setViewRect(engine::Rect(100, 100, 480, 320));
    delegate.applicationDidEnterBackground();
    EXPECT_FALSE(director()->isAnimating());
    delegate.applicationWillEnterForeground();
    EXPECT_TRUE(director()->isAnimating());
    EXPECT_EQ(director()->getRunningScene(), showcase);
    EXPECT_EQ(showcase->getViewRect(), engine::Rect(100, 100, 480, 320));
}

}  // namespace
