#include "screens/LocalImagePreload.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"
#include "widgets/Jump.h"
#include "widgets/StaticImages.h"

namespace {

using velnorzui::localImageNames;
using Bytes = std::vector<std::uint8_t>;

rapidjson::Document parse(const char* text) {
    rapidjson::Document document;
    document.Parse(text);
    return document;
}

TEST(LocalImageNamesTest, ThePicturesOfJumpsAndImageWidgetsAsTheirFactoriesResolveThem) {
    const rapidjson::Document document = parse(R"({"widgets": [
        {"widget": "jump", "image_normal": "j.png", "image_selected": "j_on.png", "x": 0, "y": 0},
        {"widget": "label", "text": "not a picture", "image_path": "label.png"},
        {"widget": "image", "x": 0, "y": 0, "images": [
            {"image_path": "levels/1.png", "target_scale": 1}, {"image_path": "j.png", "target_scale": 2},
            {"image_path": "../outside.png", "target_scale": 3}, {"image_path": 7, "target_scale": 4}, 5]},
        {"widget": "jump", "image_normal": "/etc/absolute.png"},
        {"widget": "jump", "image_normal": ["not", "a", "string"]},
        "not an object"]})");
    EXPECT_EQ(localImageNames(document),
              (std::vector<std::string>{"data/j.png", "data/j_on.png", "data/levels/1.png"}));
    EXPECT_TRUE(localImageNames(parse("[]")).empty());
    EXPECT_TRUE(localImageNames(parse(R"({"widgets": {}})")).empty());
}

class LocalImagePreloadTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        resources.emplace();
    }
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }

    std::optional<testsupport::ScreenResources> resources;
};

TEST_F(LocalImagePreloadTest, AFileScreenIsCompleteWithEveryPictureWhenItIsBuilt) {
    std::string widgets;
    for (int index = 0; index < 16; ++index) {
        const std::string name = "levels/" + std::to_string(index) + ".png";
        resources->writeDataImage(name, 10 + index, 8, 0, 0, 255);
        widgets += R"({"widget": "image", "x": 0, "y": 0, "images": [{"image_path": ")" + name +
                   R"(", "target_scale": 1}]},)";
    }
    resources->writeDataImage("normal.png", 30, 20, 255, 0, 0);
    resources->writeDataBytes("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    widgets +=
        R"({"widget": "jump", "image_normal": "normal.png", "image_selected": "broken.png", "x": 0, "y": 0,
                   "target_view": {"x": 0, "y": 0, "width": 10, "height": 10}})";
    const std::string text = R"({"widgets": [)" + widgets + "]}";

    // The preload alone fills the cache: the widgets made afterwards decode nothing themselves.
    engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
    velnorzui::preloadLocalImages(parse(text.c_str()));
    EXPECT_EQ(cache->size(), 17u) << "sixteen levels and the jump's normal picture";
    velnorzui::Navigate2D* scene = velnorzui::buildScreen(text.c_str(), false);

    ASSERT_EQ(scene->registeredWidgets.size(), 17u);
    for (int index = 0; index < 16; ++index) {
        const auto* widget = dynamic_cast<velnorzui::widgets::StaticImages*>(scene->registeredWidgets[index]);
        ASSERT_NE(widget, nullptr);
        ASSERT_EQ(widget->images().size(), 1u) << "picture " << index;
        EXPECT_FLOAT_EQ(widget->images()[0].sprite->getContentSize().width, static_cast<float>(10 + index));
        const std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(
            "data/levels/" + std::to_string(index) + ".png");
        EXPECT_EQ(widget->images()[0].sprite->getTexture(), cache->getTextureForKey(fullPath));
    }
    const auto* jump = dynamic_cast<velnorzui::widgets::Jump*>(scene->registeredWidgets[16]);
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(jump->normalSprite(), nullptr);
    EXPECT_FLOAT_EQ(jump->normalSprite()->getContentSize().width, 30.0f);
    EXPECT_EQ(jump->selectedSprite(), nullptr) << "a picture that does not decode stays missing";
}

// A screen opened while another runs waits for none of its pictures: each widget is laid out by
// the size in its file's header at once, and the picture reaches its texture over the next frames.
TEST_F(LocalImagePreloadTest, AScreenOpenedWhileTheProgramRunsIsBuiltBeforeItsPicturesAreDecoded) {
    director()->runWithScene(engine::Scene::create());
    stepFrames(1);
    resources->writeDataImage("big.png", 1024, 768, 0, 128, 255);
    Bytes headerOnly = testsupport::encodeImage(testsupport::ImageFileType::PNG, 40, 30,
                                                testsupport::solidRgba(40, 30, 1, 2, 3));
    headerOnly.resize(40);  // the header reads, the pixels do not decode
    resources->writeDataBytes("cut.png", headerOnly);
    resources->writeDataBytes("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    const char* text = R"({"widgets": [
        {"widget": "image", "x": 0, "y": 0, "images": [{"image_path": "big.png", "target_scale": 1}]},
        {"widget": "jump", "image_normal": "cut.png", "image_selected": "broken.png", "x": 0, "y": 0,
         "target_view": {"x": 0, "y": 0, "width": 10, "height": 10}}]})";

    velnorzui::Navigate2D* scene = velnorzui::buildScreen(text, false);
    ASSERT_EQ(scene->registeredWidgets.size(), 2u);
    const auto* image = dynamic_cast<velnorzui::widgets::StaticImages*>(scene->registeredWidgets[0]);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->images().size(), 1u);
    engine::Texture2D* big = image->images()[0].sprite->getTexture();
    EXPECT_EQ(image->images()[0].sprite->getContentSize(), engine::Size(1024, 768)) << "laid out at once";
    EXPECT_TRUE(big->isArriving()) << "built without waiting for the decode";
    EXPECT_EQ(director()->getTextureCache()->getPendingUploadCount(), 0u) << "no pixels have come yet";
    const auto* jump = dynamic_cast<velnorzui::widgets::Jump*>(scene->registeredWidgets[1]);
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(jump->normalSprite(), nullptr);
    EXPECT_EQ(jump->normalSprite()->getContentSize(), engine::Size(40, 30));
    EXPECT_EQ(jump->selectedSprite(), nullptr) << "a picture whose header does not read stays missing";

    director()->replaceScene(scene);
    engine::DecodePool::getInstance()->waitUntilDecoded();
    EXPECT_TRUE(settleWhen([big] { return !big->isArriving(); }, 600))
        << "the picture arrives in a few frames";
    EXPECT_EQ(image->images()[0].sprite->getTexture(), big) << "the same texture, now complete";
    stepFrames(5);
    EXPECT_TRUE(jump->normalSprite()->getTexture()->isArriving())
        << "pixels that do not decode are never drawn";
}

TEST_F(LocalImagePreloadTest, ARemoteScreenPreloadsNothing) {
    resources->writeDataImage("normal.png", 30, 20, 255, 0, 0);
    const char* text = R"({"widgets": [{"widget": "image", "x": 0, "y": 0,
                             "images": [{"image_path": "normal.png", "target_scale": 1}]}]})";
    velnorzui::buildScreen(text, true);
    EXPECT_EQ(engine::Director::getInstance()->getTextureCache()->getTextureForKey(
                  engine::FileUtils::getInstance()->fullPathForFilename("data/normal.png")),
              nullptr);
}

}  // namespace
