#include "net/ImageCompletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"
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

}  // namespace
