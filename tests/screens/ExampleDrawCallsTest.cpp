/*
 * Loads the shipped example documents and draws them into a recording renderer, to check that the
 * number of draw calls stays close to the number of distinct surfaces in view. The fixture points
 * the resource root at the test resources and puts the old one back afterwards. For each document
 * the test moves and zooms the view over a grid of positions, steps frames and reads the recorder.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/WidgetRegistration.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/RecordingRenderer.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenLoader.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Rect;

// The shipped example documents, drawn into a recorder while the view moves over them.
class ExampleDrawCallsTest : public testsupport::HeadlessDirectorTest,
                             public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        velnorzui::registerWidgetFactories();
        // The resource root belongs to a shared instance and would otherwise stay changed for the
        // tests that run later in this process.
        _savedRoot = engine::FileUtils::getInstance()->getResourceRoot();
        engine::FileUtils::getInstance()->setResourceRoot(VELNORZUI_TEST_RESOURCES);
        // The director gets a pointer to a member of the fixture, which lives until after TearDown
        // has run.
        director()->setRenderer(&recorder);
    }
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        engine::FileUtils::getInstance()->setResourceRoot(_savedRoot);
    }
    engine::RecordingRenderer recorder;

  private:
    std::string _savedRoot;
};

// Draw calls per frame stay within the surfaces in view (atlas pages and pictures of their own)
// plus two, wherever the view is and whatever is interleaved in the drawing order.
TEST_P(ExampleDrawCallsTest, DrawCallsStayWithinTheSurfacesInViewPlusTwo) {
    velnorzui::Navigate2D* screen = velnorzui::loadScreenFromFile(std::string("data/") + GetParam());
    // An empty screen would draw next to nothing and pass the limit without testing it.
    ASSERT_FALSE(screen->registeredWidgets.empty());
    director()->runWithScene(screen);
    stepFrames(2);
    const Rect initial = screen->initialViewRect;
    std::size_t mostCalls = 0;
    std::size_t mostSurfaces = 0;
    // Five zooms, four horizontal and three vertical shifts make 60 views for each document.
    for (float zoom : {1.0f, 0.5f, 2.0f, 4.0f, 16.0f}) {
        for (float dx : {-0.5f, 0.0f, 0.25f, 0.5f}) {
            for (float dy : {-0.5f, 0.0f, 0.5f}) {
                const float width = initial.size.width / zoom;
                const float height = initial.size.height / zoom;
                // The shifts are fractions of the initial view, not of the zoomed one. At zoom 2
                // and dx 0.5 the view is half as wide and centred on the right edge of the initial
                // view.
                screen->setViewRect(Rect(initial.getMidX() - width / 2 + dx * initial.size.width,
                                         initial.getMidY() - height / 2 + dy * initial.size.height, width,
                                         height));
                stepFrames(2);
                const auto& surfaces = recorder.drawCallSurfaces();
                // The list can name a surface more than once; the set leaves each one once. With
                // three distinct surfaces, at most five draw calls are accepted.
                const std::set<unsigned int> distinct(surfaces.begin(), surfaces.end());
                EXPECT_LE(recorder.batchCount(), distinct.size() + 2)
                    << "zoom " << zoom << " at " << dx << ", " << dy;
                mostCalls = std::max(mostCalls, recorder.batchCount());
                mostSurfaces = std::max(mostSurfaces, distinct.size());
            }
        }
    }
    // Written to the test report for information; no check depends on these maxima.
    RecordProperty("most_draw_calls", static_cast<int>(mostCalls));
    RecordProperty("most_surfaces_in_view", static_cast<int>(mostSurfaces));
}

INSTANTIATE_TEST_SUITE_P(ShippedDocuments, ExampleDrawCallsTest,
                         ::testing::Values("root_screen.json", "gallery.json", "labels.json"),
                         [](const auto& document) {
                             // Cuts the name at the dot, which GoogleTest does not allow in test
                             // names: "gallery.json" becomes "gallery".
                             std::string name = document.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
