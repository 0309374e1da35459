#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"
#include "support/TestImages.h"

namespace {

using engine::Image;
using engine::Texture2D;
using engine::TextureCache;

// A decoded picture on the heap, as the decoding pool hands them over; the caller's reference.
Image* decodedImage(int width, int height) {
    const auto file = testsupport::encodeImage(testsupport::ImageFileType::PNG, width, height,
                                               testsupport::solidRgba(width, height, 30, 60, 90));
    auto* image = new Image();
    EXPECT_TRUE(image->initWithImageData(file.data(), file.size()));
    return image;
}

// Frames drawn into a recorder, so uploads and textures can be counted without a GPU.
class TextureCacheTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        director()->setRenderer(&recorder);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
        stepFrames(1);
    }
    TextureCache* cache() const { return director()->getTextureCache(); }

    // Asks for an upload and notes, when it completes, its name and how many of its bytes the
    // renderer had by then.
    void uploadLater(Image* image, const std::string& key) {
        cache()->addImageAsync(image, key, [this, key](Texture2D* texture) {
            completions.push_back(key);
            completedTextures.push_back(texture);
            uploadedAtCompletion.push_back(recorder.getUploadedBytes());
            mipmapsAtCompletion.push_back(recorder.getMipmapGenerationCount());
        });
    }

    engine::RecordingRenderer recorder;
    engine::Scene* scene = nullptr;
    std::vector<std::string> completions;
    std::vector<Texture2D*> completedTextures;
    std::vector<std::size_t> uploadedAtCompletion;
    std::vector<std::size_t> mipmapsAtCompletion;
};

TEST_F(TextureCacheTest, UploadsStayWithinTheFrameBudgetAndCompleteInOrder) {
    constexpr std::size_t kBudget = 64 * 1024;
    cache()->setUploadBytesPerFrame(kBudget);
    // 256 KB in bands over four frames, then a small one and one of a single budget.
    const struct {
        const char* key;
        int width;
        int height;
    } pictures[] = {{"large", 256, 256}, {"small", 16, 16}, {"exact", 128, 128}, {"tall", 8, 4000}};
    std::size_t total = 0;
    // Making each picture's mipmaps costs its bytes again from the same budget.
    std::size_t mipmapBytes = 0;
    for (const auto& picture : pictures) {
        Image* image = decodedImage(picture.width, picture.height);
        uploadLater(image, picture.key);
        image->release();  // the cache keeps what it needs
        total += static_cast<std::size_t>(picture.width * picture.height * 4);
        mipmapBytes += static_cast<std::size_t>(picture.width * picture.height * 4);
    }
    const std::size_t mipmapsBefore = recorder.getMipmapGenerationCount();
    EXPECT_TRUE(completions.empty()) << "nothing completes before a frame's upload step";
    const std::size_t uploadedBefore = recorder.getUploadedBytes();

    int frames = 0;
    while (cache()->getPendingUploadCount() > 0 && frames < 100) {
        stepFrames(1);
        ++frames;
        EXPECT_LE(recorder.lastFrameUploadBytes(), kBudget) << "frame " << frames;
    }
    EXPECT_EQ(recorder.getUploadedBytes() - uploadedBefore, total);
    EXPECT_GE(frames, static_cast<int>(total / kBudget)) << "large pictures take several frames";
    EXPECT_LE(frames, static_cast<int>((total + mipmapBytes) / kBudget) + 2);
    EXPECT_EQ(recorder.getMipmapGenerationCount() - mipmapsBefore, 4u) << "each picture's levels, once";
    ASSERT_EQ(completions, (std::vector<std::string>{"large", "small", "exact", "tall"}));
    for (std::size_t index = 0; index < completedTextures.size(); ++index) {
        ASSERT_NE(completedTextures[index], nullptr) << completions[index];
        EXPECT_EQ(completedTextures[index], cache()->getTextureForKey(completions[index]));
    }
    // Each texture was complete, its levels made, when its caller heard of it.
    std::size_t completeBytes = 0;
    for (std::size_t index = 0; index < completedTextures.size(); ++index) {
        completeBytes += completedTextures[index]->getByteSize();
        EXPECT_GE(uploadedAtCompletion[index] - uploadedBefore, completeBytes) << completions[index];
        EXPECT_EQ(mipmapsAtCompletion[index] - mipmapsBefore, index + 1) << completions[index];
        EXPECT_EQ(completedTextures[index]->getFilter(), engine::TextureFilter::Mipmapped);
    }
}

// A screen being built lays itself out by its pictures' sizes at once; the large ones arrive over
// the next frames within the budget and are drawn only once whole, the small ones at once.
TEST_F(TextureCacheTest, PicturesAddedInBandsHaveTheirSizeAtOnceAndAreDrawnOnceWhole) {
    constexpr std::size_t kBudget = 256 * 1024;
    cache()->setUploadBytesPerFrame(kBudget);
    Image* large = decodedImage(1024, 512);  // 2 MiB: above what is uploaded at once
    Image* small = decodedImage(64, 64);
    const std::size_t uploadedBefore = recorder.getUploadedBytes();
    Texture2D* largeTexture = cache()->addImageInBands(large, "large");
    Texture2D* smallTexture = cache()->addImageInBands(small, "small");
    large->release();
    small->release();
    ASSERT_NE(largeTexture, nullptr);
    ASSERT_NE(smallTexture, nullptr);
    EXPECT_EQ(largeTexture->getContentSize(), engine::Size(1024, 512)) << "laid out by its size now";
    EXPECT_EQ(cache()->getTextureForKey("large"), largeTexture) << "a sprite made now finds it";
    EXPECT_EQ(cache()->addImageInBands(nullptr, "large"), largeTexture);
    EXPECT_TRUE(largeTexture->isArriving());
    EXPECT_FALSE(smallTexture->isArriving()) << "small pictures are uploaded at once";
    EXPECT_EQ(recorder.getUploadedBytes() - uploadedBefore, 64u * 64u * 4u);

    engine::Sprite* sprite = engine::Sprite::createWithTexture(largeTexture);
    sprite->setAnchorPoint(engine::Vec2::ZERO);
    scene->addChild(sprite);
    int frames = 0;
    while (largeTexture->isArriving() && frames < 100) {
        stepFrames(1);
        ++frames;
        // The first frame's count includes the small picture, uploaded before it.
        const std::size_t uploadedAtOnce = frames == 1 ? 64u * 64u * 4u : 0u;
        EXPECT_LE(recorder.lastFrameUploadBytes(), kBudget + uploadedAtOnce) << "frame " << frames;
        if (largeTexture->isArriving()) {
            EXPECT_TRUE(recorder.quads().empty()) << "not drawn while on its way, frame " << frames;
        }
    }
    EXPECT_FALSE(largeTexture->isArriving());
    EXPECT_GE(frames, 8) << "2 MiB in bands of 256 KiB";
    EXPECT_EQ(recorder.getUploadedBytes() - uploadedBefore, 64u * 64u * 4u + 1024u * 512u * 4u);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u) << "drawn once whole";
    EXPECT_EQ(recorder.quads()[0].texture, largeTexture);
    EXPECT_EQ(cache()->getTextureForKey("large"), largeTexture) << "the same texture, now complete";
}

// A picture known by its header alone has a texture of its size at once, with no storage yet:
// the storage and the pixels follow when the decoded picture comes, within the frames' budget.
TEST_F(TextureCacheTest, ATextureHandedOutBeforeItsPictureGetsItsStorageAndPixelsWhenTheyCome) {
    constexpr std::size_t kBudget = 1024u * 512u * 4u;  // the storage, or the rows, in one frame
    cache()->setUploadBytesPerFrame(kBudget);
    const std::size_t surfacesBefore = recorder.createdSurfaceSizes().size();
    Texture2D* texture = cache()->addArrivingTexture("header only", 1024, 512);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache()->getTextureForKey("header only"), texture);
    EXPECT_EQ(cache()->addArrivingTexture("header only", 8, 8), texture) << "the cached one";
    EXPECT_EQ(cache()->addArrivingTexture("empty", 0, 8), nullptr);
    EXPECT_EQ(texture->getContentSize(), engine::Size(1024, 512));
    EXPECT_TRUE(texture->isArriving());
    EXPECT_EQ(recorder.createdSurfaceSizes().size(), surfacesBefore) << "no storage made for the size alone";

    Image* otherSize = decodedImage(64, 64);
    cache()->fillArrivingTexture(texture, otherSize, "header only");
    otherSize->release();
    EXPECT_EQ(cache()->getPendingUploadCount(), 0u) << "a picture of another size is not put in";

    Image* picture = decodedImage(1024, 512);
    cache()->fillArrivingTexture(texture, picture, "header only");
    picture->release();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    sprite->setAnchorPoint(engine::Vec2::ZERO);
    scene->addChild(sprite);
    int frames = 0;
    while (texture->isArriving() && frames < 20) {
        stepFrames(1);
        ++frames;
        EXPECT_LE(recorder.lastFrameUploadBytes(), kBudget) << "frame " << frames;
        if (texture->isArriving()) {
            EXPECT_TRUE(recorder.quads().empty()) << "not drawn while on its way, frame " << frames;
        }
    }
    EXPECT_FALSE(texture->isArriving());
    EXPECT_EQ(frames, 3) << "the storage, the rows, the mipmaps: a frame's budget each";
    EXPECT_EQ(recorder.createdSurfaceSizes().size(), surfacesBefore + 1);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u) << "drawn once whole";
    EXPECT_EQ(recorder.quads()[0].texture, texture);
}

// Before the first scene runs there is no frame to keep smooth: the program's first screen has
// its pictures whole when it is built, as its first frame would otherwise wait for them.
class TextureCacheBeforeTheFirstSceneTest : public testsupport::HeadlessDirectorTest {};

TEST_F(TextureCacheBeforeTheFirstSceneTest, PicturesAddedInBandsAreUploadedAtOnce) {
    engine::RecordingRenderer recorder;
    director()->setRenderer(&recorder);
    Image* large = decodedImage(1024, 512);
    Texture2D* texture = director()->getTextureCache()->addImageInBands(large, "first screen");
    large->release();
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->isArriving());
    EXPECT_EQ(director()->getTextureCache()->getPendingUploadCount(), 0u);
    EXPECT_EQ(recorder.getUploadedBytes(), 1024u * 512u * 4u);
    director()->getTextureCache()->removeAllTextures();
    director()->setRenderer(nullptr);
}

// A picture whose rows take the whole budget has its mipmaps made in the next frame, and only then
// does its caller hear of it; a frame with its whole budget left pays for them at once.
TEST_F(TextureCacheTest, MakingMipmapsWaitsForBudgetLeftInAFrame) {
    const struct Case {
        const char* what;
        std::size_t budget;
        int framesToComplete;
    } cases[] = {
        {"rows take the whole budget", 64 * 64 * 4, 2},
        {"room for the mipmaps beside the rows", 64 * 64 * 4 * 2, 1},
    };
    for (const Case& c : cases) {
        cache()->setUploadBytesPerFrame(c.budget);
        completions.clear();
        Image* image = decodedImage(64, 64);
        uploadLater(image, c.what);
        image->release();
        const std::size_t mipmapsBefore = recorder.getMipmapGenerationCount();
        int frames = 0;
        while (completions.empty() && frames < 10) {
            stepFrames(1);
            ++frames;
            if (completions.empty()) {
                EXPECT_EQ(recorder.getMipmapGenerationCount(), mipmapsBefore)
                    << c.what << ": not in frame " << frames;
            }
        }
        EXPECT_EQ(frames, c.framesToComplete) << c.what;
        EXPECT_EQ(recorder.getMipmapGenerationCount(), mipmapsBefore + 1) << c.what;
    }
}

TEST_F(TextureCacheTest, CachedKeysAndUnusablePicturesCompleteInTheirTurnWithoutUploading) {
    Image* image = decodedImage(32, 32);
    Texture2D* cached = cache()->addImage(image, "cached");
    const std::size_t uploadedBefore = recorder.getUploadedBytes();
    cache()->setUploadBytesPerFrame(32 * 32 * 4);
    uploadLater(image, "first");
    uploadLater(image, "cached");
    uploadLater(nullptr, "missing");
    auto* empty = new Image();
    uploadLater(empty, "empty");
    empty->release();
    uploadLater(image, "first");  // asked twice: the second finds the first's texture
    image->release();
    stepFrames(3);
    ASSERT_EQ(completions, (std::vector<std::string>{"first", "cached", "missing", "empty", "first"}));
    EXPECT_EQ(completedTextures[1], cached);
    EXPECT_EQ(completedTextures[2], nullptr);
    EXPECT_EQ(completedTextures[3], nullptr);
    EXPECT_EQ(completedTextures[4], completedTextures[0]);
    EXPECT_EQ(recorder.getUploadedBytes() - uploadedBefore, 32u * 32u * 4u) << "one upload only";
}

TEST_F(TextureCacheTest, ACompletionMayAskForMoreUploads) {
    Image* image = decodedImage(8, 8);
    cache()->addImageAsync(image, "outer", [this, image](Texture2D*) {
        completions.push_back("outer");
        uploadLater(image, "inner");
    });
    stepFrames(2);
    image->release();
    EXPECT_EQ(completions, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(TextureCacheTest, UnusedTexturesAreKeptWithinTheirBudgetUnusedLongestGoingFirst) {
    constexpr std::size_t kPictureBytes = 64 * 64 * 4;
    cache()->setUnusedBytesKept(2 * kPictureBytes);
    Image* image = decodedImage(64, 64);
    std::vector<engine::Sprite*> sprites;
    for (const char* key : {"a", "b", "c", "d"}) {
        engine::Sprite* sprite = engine::Sprite::createWithTexture(cache()->addImage(image, key));
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    image->release();
    stepFrames(1);
    EXPECT_EQ(cache()->size(), 4u) << "all in use";
    // a, then b, then c go out of use, a frame apart; d stays on screen.
    for (engine::Sprite* sprite : {sprites[0], sprites[1], sprites[2]}) {
        sprite->removeFromParent();
        stepFrames(1);
    }
    EXPECT_EQ(cache()->getTextureForKey("a"), nullptr) << "unused longest, over the budget";
    EXPECT_NE(cache()->getTextureForKey("b"), nullptr);
    EXPECT_NE(cache()->getTextureForKey("c"), nullptr);
    EXPECT_NE(cache()->getTextureForKey("d"), nullptr) << "in use";
    EXPECT_EQ(recorder.getTextureCount(), 3u) << "a's storage went back to the renderer";

    // Used again, b is kept for longer than c.
    scene->addChild(engine::Sprite::createWithTexture(cache()->getTextureForKey("b")));
    stepFrames(1);
    cache()->setUnusedBytesKept(0);
    stepFrames(1);
    EXPECT_EQ(cache()->getTextureForKey("c"), nullptr);
    EXPECT_NE(cache()->getTextureForKey("b"), nullptr);
}

TEST_F(TextureCacheTest, ATextureHandedFromOneUserToAnotherWithinAFrameStaysInUse) {
    Image* image = decodedImage(64, 64);
    engine::Sprite* first = engine::Sprite::createWithTexture(cache()->addImage(image, "moved"));
    ASSERT_NE(cache()->addImage(image, "let go"), nullptr);
    image->release();
    scene->addChild(first);
    stepFrames(1);
    cache()->setUnusedBytesKept(0);
    // Within one frame the only sprite showing "moved" goes and another takes it up.
    Texture2D* moved = cache()->getTextureForKey("moved");
    first->removeFromParent();
    scene->addChild(engine::Sprite::createWithTexture(moved));
    stepFrames(1);
    EXPECT_EQ(cache()->getTextureForKey("moved"), moved) << "in use at the end of the frame";
    EXPECT_EQ(cache()->getTextureForKey("let go"), nullptr) << "nothing held it";
    EXPECT_EQ(cache()->getCachedBytes(), 64u * 64u * 4u);
}

TEST_F(TextureCacheTest, WhileEverythingFitsTheBudgetNothingGoesAndTheOrderOfLastUseIsKept) {
    constexpr std::size_t kPictureBytes = 64 * 64 * 4;
    Image* image = decodedImage(64, 64);
    // "b" is put in first and goes out of use at once; "a" stays in use for a few seconds.
    ASSERT_NE(cache()->addImage(image, "b"), nullptr);
    engine::Sprite* a = engine::Sprite::createWithTexture(cache()->addImage(image, "a"));
    image->release();
    scene->addChild(a);
    stepFrames(200);
    a->removeFromParent();
    stepFrames(1);
    EXPECT_EQ(cache()->size(), 2u) << "both fit the budget of unused textures";
    EXPECT_EQ(cache()->getCachedBytes(), 2 * kPictureBytes);

    cache()->setUnusedBytesKept(kPictureBytes);
    stepFrames(1);
    EXPECT_EQ(cache()->getTextureForKey("b"), nullptr) << "unused longest";
    EXPECT_NE(cache()->getTextureForKey("a"), nullptr);
    EXPECT_EQ(cache()->getCachedBytes(), kPictureBytes);
}

TEST_F(TextureCacheTest, APoppedScreensTexturesGoOnceUnusedAndTheCoveredScreensStay) {
    Image* image = decodedImage(48, 48);
    scene->addChild(engine::Sprite::createWithTexture(cache()->addImage(image, "home")));
    stepFrames(1);

    for (int roundTrip = 0; roundTrip < 3; ++roundTrip) {
        engine::Scene* screen = engine::Scene::create();
        for (const char* key : {"picture", "label", "home"}) {
            screen->addChild(engine::Sprite::createWithTexture(cache()->addImage(image, key)));
        }
        bool loaded = false;
        cache()->addImageAsync(image, "download", [screen, &loaded](Texture2D* texture) {
            screen->addChild(engine::Sprite::createWithTexture(texture));
            loaded = true;
        });
        director()->pushScene(screen);
        stepFrames(2);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(cache()->size(), 4u);
        EXPECT_EQ(recorder.getTextureCount(), 4u);

        director()->popScene();
        stepFrames(1);
        EXPECT_EQ(cache()->size(), 1u) << "round trip " << roundTrip;
        EXPECT_NE(cache()->getTextureForKey("home"), nullptr) << "still shown by the screen below";
        EXPECT_EQ(recorder.getTextureCount(), 1u);
    }
    image->release();
}

}  // namespace
