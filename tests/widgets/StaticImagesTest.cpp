/*
 * Checks how an image widget built from a JSON screen picks, among pictures tied to target scales,
 * the one closest to the current zoom, and how it cross-fades when the choice changes. The fixture
 * writes three pictures of distinct sizes, wraps the given image elements in a screen document and
 * puts that screen on the director, so the first zoom comes from the document's viewport. Later
 * zooms go straight into onViewChanged or through the scene's view rectangle. Fades are seen
 * through opacities and running action counts, so checks of a fade's starting state must come
 * before further frames are stepped.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"
#include "widgets/StaticImages.h"

namespace {

using engine::Sprite;
using velnorzui::buildScreen;
using velnorzui::Navigate2D;
using velnorzui::widgets::StaticImages;

// One picture per level of detail under data/, each a different size so that a test can tell
// which sprite shows which file.
class StaticImagesTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        // Created here, after the base set-up, not with the fixture, and reset by hand in
        // TearDown.
        resources.emplace();
        // Gives squares of 10, 20 and 30 pixels, so a sprite's width divided by ten is the number
        // of its file.
        for (int index = 1; index <= 3; ++index) {
            resources->writeDataImage("lod/" + std::to_string(index) + ".png", 10 * index, 10 * index, 0, 0,
                                      255);
        }
    }
    void TearDown() override {
        // The base teardown goes first, so the picture files outlive whatever it takes down.
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }

    // An image object with the given "images" elements, built on a running screen whose view has
    // the given zoom.
    StaticImages* buildImages(const std::string& elements, float zoom = 1.0f, const std::string& keys = "") {
        // The view is 960 by 640 divided by the zoom: zoom 4 asks for 240 by 160, which the
        // content layer shows at scale 4.
        const std::string viewport = R"("viewport":{"x":0,"y":0,"width":)" + std::to_string(960.0f / zoom) +
                                     R"(,"height":)" + std::to_string(640.0f / zoom) + "}";
        const std::string text = "{" + viewport + R"(,"widgets":[{"widget":"image","x":300,"y":200,)" + keys +
                                 R"("images":[)" + elements + "]}]}";
        scene = buildScreen(text.c_str(), false);
        // The first build in a test starts the director and later ones swap the scene, so a test
        // can call this in a loop. The member then points at the newest screen.
        if (director()->getRunningScene() == nullptr) {
            director()->runWithScene(scene);
        } else {
            director()->replaceScene(scene);
        }
        stepFrames(1);
        // Rejected documents come back as null, yet the scene member stays set, so a test can
        // still look at what was left on the content layer.
        if (scene->registeredWidgets.size() != 1) {
            return nullptr;
        }
        return dynamic_cast<StaticImages*>(scene->registeredWidgets[0]);
    }

    // The path goes into the JSON unescaped, so a caller that wants a backslash in it has to pass
    // it already doubled.
    static std::string element(float targetScale, const std::string& path) {
        return R"({"target_scale":)" + std::to_string(targetScale) + R"(,"image_path":")" + path + R"("})";
    }
    static std::string lod(float targetScale, int index) {
        return element(targetScale, "lod/" + std::to_string(index) + ".png");
    }
    static int widthOf(const Sprite* sprite) { return static_cast<int>(sprite->getContentSize().width); }

    std::optional<testsupport::ScreenResources> resources;
    // Set by buildImages and null before its first call; a plain pointer that holds no reference
    // of its own.
    Navigate2D* scene = nullptr;
};

// --- Placement ---------------------------------------------------------------------------------------

TEST_F(StaticImagesTest, ImagesAreCentredInvisibleChildrenInDocumentOrder) {
    // At zoom 1 the target scales 1, 4 and 16 lie 0, 3 and 15 away, so the first picture stays the
    // shown one and the other two stay at opacity 0.
    StaticImages* widget = buildImages(lod(1, 1) + "," + lod(4, 2) + "," + lod(16, 3), 1.0f);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getPosition(), engine::Vec2(300.0f, 200.0f));
    const auto& images = widget->images();
    ASSERT_EQ(images.size(), 3u);
    ASSERT_EQ(widget->getChildrenCount(), 3u);
    for (std::size_t index = 0; index < images.size(); ++index) {
        EXPECT_EQ(widget->getChildren()[index], images[index].sprite);
        EXPECT_EQ(images[index].sprite->getPosition(), engine::Vec2(0.0f, 0.0f));
        EXPECT_EQ(images[index].sprite->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
        EXPECT_EQ(widthOf(images[index].sprite), 10 * static_cast<int>(index + 1));
    }
    EXPECT_FLOAT_EQ(images[1].targetScale, 4.0f);
    EXPECT_EQ(widget->shownSprite(), images[0].sprite);
    EXPECT_EQ(images[0].sprite->getOpacity(), 255);
    EXPECT_EQ(images[1].sprite->getOpacity(), 0);
    EXPECT_EQ(images[2].sprite->getOpacity(), 0);
}

TEST_F(StaticImagesTest, SingleImageShowsAtOnceAndNeverFades) {
    StaticImages* widget = buildImages(lod(2, 1), 1.0f);
    ASSERT_NE(widget, nullptr);
    Sprite* sprite = widget->images().at(0).sprite;
    EXPECT_EQ(sprite->getOpacity(), 255);
    // With a single entry even zooms far from its target scale of 2 select it again, and selecting
    // the sprite already shown must start no action.
    for (float zoom : {0.1f, 50.0f, 2.0f, 1.0f}) {
        widget->onViewChanged(zoom);
        EXPECT_EQ(widget->shownSprite(), sprite);
        EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    }
}

// --- The choice ---------------------------------------------------------------------------------------

struct ChoiceCase {
    float zoom;
    int shown;  // index into the widget's images
    // True when the zoom moves the choice away from the first image, which starts one action on
    // each of the two sprites.
    bool fades;
};

// Distance is the plain difference of scales, not their ratio: 1.2 is 2.4 times 0.5 and 2 is only
// 1.67 times 1.2, yet 0.5 wins because 0.7 is less than 0.8.
TEST_F(StaticImagesTest, ClosestTargetScaleWinsAndTiesKeepTheEarlierImage) {
    const ChoiceCase cases[] = {
        {1.2f, 0, false},   // distances 0.7 and 0.8
        {1.25f, 0, false},  // 0.75 both: the first entry stays
        {1.3f, 1, true},    // 0.8 and 0.7
    };
    for (const ChoiceCase& choice : cases) {
        SCOPED_TRACE(choice.zoom);
        // Each case gets a new widget, so no fade carries over. At the starting zoom of 1 the
        // distances are 0.5 and 1, which makes the first image the one shown.
        StaticImages* widget = buildImages(lod(0.5f, 1) + "," + lod(2, 2), 1.0f);
        ASSERT_NE(widget, nullptr);
        const auto& images = widget->images();
        ASSERT_EQ(widget->shownSprite(), images[0].sprite);
        widget->onViewChanged(choice.zoom);
        EXPECT_EQ(widget->shownSprite(), images[static_cast<std::size_t>(choice.shown)].sprite);
        EXPECT_EQ(images[0].sprite->getNumberOfRunningActions(), choice.fades ? 1u : 0u);
        EXPECT_EQ(images[1].sprite->getNumberOfRunningActions(), choice.fades ? 1u : 0u);
        // No frame has been stepped since the zoom changed, so the outgoing picture is still
        // opaque even where a fade has begun.
        EXPECT_EQ(images[0].sprite->getOpacity(), 255) << "fades start from where they are";
    }
}

TEST_F(StaticImagesTest, CrossFadeTakesOneSecond) {
    StaticImages* widget = buildImages(lod(0.5f, 1) + "," + lod(2, 2), 1.0f);
    ASSERT_NE(widget, nullptr);
    Sprite* first = widget->images()[0].sprite;
    Sprite* second = widget->images()[1].sprite;
    // Zoom in through the view, as the user would: the scene tells the widget.
    scene->setViewRect(engine::Rect(0.0f, 0.0f, 960.0f / 1.3f, 640.0f / 1.3f));
    stepFrames(1);
    ASSERT_EQ(widget->shownSprite(), second);
    // Half of the one-second fade at 60 frames a second. Opacity moves by about 4.25 a frame, so
    // the tolerance of 10 allows a little over two frames either way.
    stepFrames(30);
    EXPECT_NEAR(first->getOpacity(), 128, 10);
    EXPECT_NEAR(second->getOpacity(), 128, 10);
    // With the frame before the choice was checked this makes 60 since the view changed, and the
    // first picture must still be faintly visible; two more frames have to finish the fade.
    stepFrames(29);
    EXPECT_GT(first->getOpacity(), 0);
    stepFrames(2);
    EXPECT_EQ(first->getOpacity(), 0);
    EXPECT_EQ(second->getOpacity(), 255);
    EXPECT_EQ(first->getNumberOfRunningActions(), 0u);
}

TEST_F(StaticImagesTest, AtInitialZoomFourTheSecondOfOneFourSixteenFadesIn) {
    StaticImages* widget = buildImages(lod(1, 1) + "," + lod(4, 2) + "," + lod(16, 3), 4.0f);
    ASSERT_NE(widget, nullptr);
    // Confirms that the viewport really produced zoom 4, where the distances are 3, 0 and 12; the
    // expectations below depend on it.
    ASSERT_FLOAT_EQ(scene->contentLayer->getScale(), 4.0f);
    const auto& images = widget->images();
    ASSERT_EQ(images.size(), 3u);
    // The first was shown at once when it was added, then the second took over with a fade.
    EXPECT_EQ(widget->shownSprite(), images[1].sprite);
    EXPECT_EQ(images[0].sprite->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(images[1].sprite->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(images[2].sprite->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(images[2].sprite->getOpacity(), 0);
    // Longer than the one-second fade, so both actions have finished.
    stepFrames(61);
    EXPECT_EQ(images[0].sprite->getOpacity(), 0);
    EXPECT_EQ(images[1].sprite->getOpacity(), 255);
    EXPECT_EQ(images[2].sprite->getOpacity(), 0);
}

TEST_F(StaticImagesTest, ZoomingBackAndForthFollowsTheLatestZoom) {
    StaticImages* widget = buildImages(lod(0.5f, 1) + "," + lod(2, 2), 1.0f);
    ASSERT_NE(widget, nullptr);
    Sprite* first = widget->images()[0].sprite;
    Sprite* second = widget->images()[1].sprite;
    // Zoom 1.5 is 1.0 from the first target and 0.5 from the second, so the second takes over; the
    // return to 1.0 a third of a second later reverses the choice.
    widget->onViewChanged(1.5f);
    stepFrames(20);
    widget->onViewChanged(1.0f);
    EXPECT_EQ(widget->shownSprite(), first);
    EXPECT_EQ(first->getNumberOfRunningActions(), 2u) << "the earlier fade is not stopped";
    // Outlasts both overlapping fades: the older has about 40 frames left and the newer 60. The
    // newer one ends last, so its opacities are the ones that remain.
    stepFrames(70);
    widget->onViewChanged(1.0f);
    EXPECT_EQ(widget->shownSprite(), first);
    EXPECT_EQ(first->getOpacity(), 255);
    EXPECT_EQ(second->getOpacity(), 0);
}

// --- Unusable objects and images ----------------------------------------------------------------------

TEST_F(StaticImagesTest, OneBadElementRejectsTheWholeWidget) {
    // Apart from the empty list, each case starts with a valid element, which shows that one
    // faulty neighbour is enough: a missing or textual scale, a numeric path, or an element that
    // is no object.
    const std::string cases[] = {
        "",
        lod(1, 1) + R"(,{"image_path":"lod/2.png"})",
        lod(1, 1) + R"(,{"target_scale":"2","image_path":"lod/2.png"})",
        lod(1, 1) + R"(,{"target_scale":2,"image_path":7})",
        lod(1, 1) + ",5",
        lod(1, 1) + ",[]",
    };
    for (const std::string& elements : cases) {
        EXPECT_EQ(buildImages(elements), nullptr) << elements;
        // Rejection must also leave no half-built node behind on the canvas.
        EXPECT_TRUE(scene->contentLayer->getChildren().empty()) << elements;
    }
    const std::string missingPosition =
        R"({"widgets":[{"widget":"image","x":1,"images":[)" + lod(1, 1) + "]}]}";
    EXPECT_TRUE(buildScreen(missingPosition.c_str(), false)->registeredWidgets.empty());
    // The picture entry itself is valid here; only the container is wrong, an object in place of
    // an array.
    const std::string imagesAsObject =
        R"({"widgets":[{"widget":"image","x":1,"y":1,"images":{"a":)" + lod(1, 1) + "}}]}";
    EXPECT_TRUE(buildScreen(imagesAsObject.c_str(), false)->registeredWidgets.empty());
}

TEST_F(StaticImagesTest, ImagesThatCannotBeLoadedAreLeftOutAndTheOthersWork) {
    resources->writeDataText("lod/not-a-picture.png", "plain text");
    // The file really exists beside the data folder, so its absence from the widget comes from the
    // path and not from a missing file.
    resources->writeDataImage("../outside.png", 5, 5, 255, 0, 0);
    // Decodable by the image library, but not one of the two formats pictures come in.
    resources->writeDataBytes("lod/bitmap.png",
                              testsupport::encodeImage(testsupport::ImageFileType::BMP, 4, 4,
                                                       testsupport::solidRgba(4, 4, 1, 2, 3)));
    // The six unusable entries all have target scale 1, a perfect match at zoom 1, while the good
    // one is 2 away. If one of them got in, it would be counted and also win the choice.
    const std::string elements = element(1, "lod/missing.png") + "," + element(1, "lod/not-a-picture.png") +
                                 "," + element(1, "lod/bitmap.png") + "," + element(1, "../outside.png") +
                                 "," + element(1, resources->root() + "/data/lod/1.png") + "," +
                                 element(1, "lod\\\\1.png") + "," + lod(3, 2);
    StaticImages* widget = buildImages(elements, 1.0f);
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->images().size(), 1u);
    EXPECT_EQ(widthOf(widget->images()[0].sprite), 20);
    EXPECT_EQ(widget->shownSprite(), widget->images()[0].sprite);
    EXPECT_EQ(widget->shownSprite()->getOpacity(), 255);
}

TEST_F(StaticImagesTest, OnARemoteScreenPathsAreNotReadFromTheDataFolder) {
    const std::string text = R"({"widgets":[{"widget":"image","x":0,"y":0,"images":[)" + lod(1, 1) + "]}]}";
    // The same picture exists in the local data folder, but the second argument marks the screen
    // as remote: the widget is still made and registered, with no images.
    Navigate2D* remote = buildScreen(text.c_str(), true);
    ASSERT_EQ(remote->registeredWidgets.size(), 1u);
    EXPECT_TRUE(static_cast<StaticImages*>(remote->registeredWidgets[0])->images().empty());
}

TEST_F(StaticImagesTest, CreatedInCodeTheImagesWaitForTheAttachToBeChosen) {
    // Paths given in code start with the data folder's name, unlike those in a document. Without a
    // scene there is no zoom to compare, so both sprites stay transparent.
    StaticImages* widget = StaticImages::create({{1.0f, "data/lod/1.png"}, {2.0f, "data/lod/2.png"}});
    ASSERT_EQ(widget->images().size(), 2u);
    EXPECT_EQ(widget->shownSprite(), nullptr);
    EXPECT_EQ(widget->images()[0].sprite->getOpacity(), 0);
    Navigate2D* target = Navigate2D::create();
    // Half of 960 by 640 means zoom 2, an exact match for the second image. The view is set before
    // attaching because the attach makes the first choice, and that choice shows at once without a
    // fade.
    target->setViewRect(engine::Rect(0.0f, 0.0f, 480.0f, 320.0f));
    velnorzui::attachWidget(widget, target);
    EXPECT_EQ(widget->shownSprite(), widget->images()[1].sprite);
    EXPECT_EQ(widget->images()[1].sprite->getOpacity(), 255);
}

}  // namespace
