#include "net/ImageCompletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/network/HttpResponse.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "support/HeadlessDirector.h"
#include "support/RecordingWidget.h"
#include "support/TestImages.h"

namespace {

using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using velnorzui::CallData;

CallData recordOf(const std::string& url, const std::vector<std::uint8_t>& file) {
    CallData record;
    record.url = url;
    record.body.assign(file.begin(), file.end());
    return record;
}

class ImageCompletionTest : public testsupport::HeadlessDirectorTest {
  protected:
    engine::TextureCache* cache() const { return director()->getTextureCache(); }
};

TEST_F(ImageCompletionTest, DecodedImageBecomesASpriteCachedUnderItsUrl) {
    const struct {
        ImageFileType type;
        int width;
        int height;
    } cases[] = {{ImageFileType::PNG, 40, 24}, {ImageFileType::JPEG, 16, 32}};
    for (const auto& c : cases) {
        const std::string url = "http://127.0.0.1:1/picture-" + std::to_string(c.width) + ".img";
        const CallData record =
            recordOf(url, encodeImage(c.type, c.width, c.height, solidRgba(c.width, c.height, 200, 10, 10)));
        engine::Sprite* sprite = velnorzui::createSpriteFromRecord(record);
        ASSERT_NE(sprite, nullptr) << url;
        EXPECT_EQ(sprite->getTexture(), cache()->getTextureForKey(url));
        EXPECT_FLOAT_EQ(sprite->getContentSize().width, static_cast<float>(c.width));
        EXPECT_FLOAT_EQ(sprite->getContentSize().height, static_cast<float>(c.height));
    }
}

TEST_F(ImageCompletionTest, UrlAlreadyCachedKeepsItsTexture) {
    const std::string url = "http://127.0.0.1:1/same.png";
    engine::Sprite* first = velnorzui::createSpriteFromRecord(
        recordOf(url, encodeImage(ImageFileType::PNG, 10, 10, solidRgba(10, 10, 0, 0, 255))));
    engine::Sprite* second = velnorzui::createSpriteFromRecord(
        recordOf(url, encodeImage(ImageFileType::PNG, 30, 20, solidRgba(30, 20, 0, 255, 0))));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_FLOAT_EQ(second->getContentSize().width, 10.0f);
    EXPECT_EQ(cache()->size(), 1u);
}

TEST_F(ImageCompletionTest, BytesThatDoNotDecodeGiveNoSpriteAndCacheNothing) {
    const std::vector<std::uint8_t> html = {'<', 'h', 't', 'm', 'l', '>'};
    std::vector<std::uint8_t> truncatedPng = encodeImage(ImageFileType::PNG, 8, 8, solidRgba(8, 8, 1, 2, 3));
    truncatedPng.resize(truncatedPng.size() / 2);
    const std::vector<std::uint8_t> bitmap = encodeImage(ImageFileType::BMP, 8, 8, solidRgba(8, 8, 1, 2, 3));
    for (const std::vector<std::uint8_t>& file : {html, truncatedPng, bitmap}) {
        EXPECT_EQ(velnorzui::createSpriteFromRecord(recordOf("http://127.0.0.1:1/bad", file)), nullptr);
    }
    EXPECT_EQ(velnorzui::createSpriteFromRecord(CallData{}), nullptr);
    EXPECT_EQ(cache()->size(), 0u);
}

TEST_F(ImageCompletionTest, ARecordWithATextureShowsItWithoutDecoding) {
    const std::vector<std::uint8_t> pixels(12 * 5 * 4, 200);
    CallData record;
    record.url = "http://127.0.0.1:1/ready.png";
    record.body = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    record.texture = velnorzui::holdTexture(engine::Texture2D::createWithPixels(pixels.data(), 12, 5));
    engine::Sprite* sprite = velnorzui::createSpriteFromRecord(record);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), record.texture.get());
    EXPECT_EQ(cache()->size(), 0u) << "nothing was decoded into the cache";
}

// ---------------------------------------------------------------------------------------------------
// The whole way of a downloaded picture: handler, decode pool, upload, record, completion.
// ---------------------------------------------------------------------------------------------------

std::string pngBody(int width, int height) {
    const std::vector<std::uint8_t> file =
        encodeImage(ImageFileType::PNG, width, height, solidRgba(width, height, 10, 120, 230));
    return {file.begin(), file.end()};
}

class ImagePipelineTest : public ImageCompletionTest {
  protected:
    void SetUp() override {
        ImageCompletionTest::SetUp();
        home = pushScene();
    }

    velnorzui::Navigate2D* pushScene() {
        auto* scene = velnorzui::Navigate2D::create();
        if (director()->getSceneStackSize() == 0) {
            director()->runWithScene(scene);
        } else {
            director()->pushScene(scene);
        }
        stepFrames(1);
        return scene;
    }

    testsupport::RecordingWidget* widgetOn(velnorzui::Navigate2D* scene) {
        auto* widget = testsupport::RecordingWidget::create();
        velnorzui::attachWidget(widget, scene);
        return widget;
    }

    static void respond(const engine::network::HttpRequestCallback& handler, const std::string& body) {
        auto* response = new engine::network::HttpResponse(nullptr);
        response->setSucceed(true);
        response->setResponseCode(200);
        response->setResponseData(std::vector<char>(body.begin(), body.end()));
        handler(nullptr, response);
        response->release();
    }

    // Records what arrives, by name, with the width of the picture (0 for a document).
    velnorzui::CallCompletion arrival(const std::string& name) {
        return [this, name](CallData* record) {
            arrivals.push_back(name);
            if (record->texture != nullptr) {
                widths.push_back(record->texture->getPixelsWide());
                EXPECT_EQ(record->texture.get(), cache()->getTextureForKey(record->url));
            }
        };
    }

    engine::network::HttpRequestCallback imageHandler(const std::string& name, velnorzui::ZUINode* widget) {
        return velnorzui::makeWidgetImageHandler("http://127.0.0.1:1/" + name, widget, 1.0f, arrival(name));
    }

    void finish() {
        engine::DecodePool::getInstance()->waitUntilDecoded();
        stepFrames(3);
    }

    velnorzui::Navigate2D* home = nullptr;
    std::vector<std::string> arrivals;
    std::vector<int> widths;
};

TEST_F(ImagePipelineTest, RecordsReachTheirScenesInTheOrderTheResponsesArrived) {
    testsupport::RecordingWidget* widget = widgetOn(home);
    // The large picture takes longest to decode; everything after it waits its turn, the document
    // too, and a body that is no picture gives its turn up.
    respond(imageHandler("large", widget), pngBody(1600, 1200));
    respond(imageHandler("small", widget), pngBody(3, 2));
    respond(imageHandler("html", widget), "<html>not a picture</html>");
    respond(velnorzui::makeScreenDocumentHandler("http://127.0.0.1:1/doc.json", arrival("document")), "{}");
    respond(imageHandler("tiny", widget), pngBody(1, 1));
    EXPECT_TRUE(arrivals.empty());
    finish();
    EXPECT_EQ(arrivals, (std::vector<std::string>{"large", "small", "document", "tiny"}));
    EXPECT_EQ(widths, (std::vector<int>{1600, 3, 1}));
}

TEST_F(ImagePipelineTest, APictureForAScreenClosedWhileItDecodedTouchesNothingAndHoldsNothingBack) {
    velnorzui::Navigate2D* doomed = pushScene();
    const engine::LifetimeToken::Watch watch = doomed->lifetime();
    respond(imageHandler("large", widgetOn(doomed)), pngBody(1600, 1200));
    // Back to the first screen while the picture decodes: the closed one is destroyed.
    director()->popScene();
    stepFrames(1);
    engine::AutoreleasePool::getInstance()->clear();
    ASSERT_TRUE(watch.expired());
    respond(imageHandler("small", widgetOn(home)), pngBody(3, 2));
    finish();
    EXPECT_EQ(arrivals, (std::vector<std::string>{"small"}));
}

}  // namespace
