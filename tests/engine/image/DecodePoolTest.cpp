/*
 * Drives DecodePool with real worker threads and checks on which thread, when and in what order
 * its callbacks run. Jobs are queued and worked on in the background; waitUntilDecoded blocks
 * until that work is finished but delivers nothing, and the next frame hands the results over on
 * the main thread. decodeFiles differs in that it delivers before it returns. The tests recognise
 * a picture by its width and record 0 for a null image. The last two tests take the pool away
 * while work is still queued and expect silence.
 */
#include "engine/image/DecodePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EncodedPictures.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "support/HeadlessDirector.h"
#include "support/TestImages.h"

namespace {

using engine::DecodePool;
using engine::Image;
using imagetests::Bytes;

// Gives a test picture whose width doubles as its name: the callbacks read the width back to tell
// which job they were called for.
std::vector<char> pngOfWidth(int width, int height = 8) {
    imagetests::PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = 2;
    // Three components a pixel have to go with colour type 2, since encodePng takes three channels
    // for it when it steps from row to row through the samples.
    picture.samples = imagetests::gradientSamples(width, height, 3);
    const Bytes file = imagetests::encodePng(picture);
    return {file.begin(), file.end()};
}

class DecodePoolTest : public testsupport::HeadlessDirectorTest {};

TEST_F(DecodePoolTest, ResultsComeBackOnTheMainThreadInTheOrderAsked) {
    // A large picture first, small ones after: the small ones finish first on other workers, yet
    // are handed over after it.
    DecodePool pool(4);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> widths;
    // The 0 asks for two bytes that are no picture. Its callback gets a null image and records 0,
    // so the list also shows that a failed decode keeps its place between 4 and 5.
    const std::vector<int> asked = {1500, 3, 4, 0, 5, 6};
    for (int width : asked) {
        std::vector<char> bytes =
            width > 0 ? pngOfWidth(width, width == 1500 ? 1500 : 8) : std::vector<char>{'n', 'o'};
        // The vector is filled without a lock, which holds only because the callbacks run on the
        // main thread, as the first check in the lambda confirms.
        pool.decode(std::move(bytes), [&widths, mainThread](Image* image) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            widths.push_back(image != nullptr ? image->getWidth() : 0);
        });
    }
    EXPECT_TRUE(widths.empty()) << "never inside decode";
    pool.waitUntilDecoded();
    EXPECT_TRUE(widths.empty()) << "only from the scheduler";
    // A single frame has to deliver all six results, not one result a frame.
    stepFrames(1);
    EXPECT_EQ(widths, asked);
}

TEST_F(DecodePoolTest, OtherWorkRunsOnAWorkerAndIsDoneOnTheMainThreadInOrderWithTheDecodes) {
    DecodePool pool(4);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> done;
    pool.decode(pngOfWidth(1500, 1500), [&done](Image* /*image*/) { done.push_back("picture"); });
    // Both lambdas share this id: the work writes it on a worker and the completion reads it on
    // the main thread. No lock is needed because the completion runs only after the work has
    // ended.
    auto workThread = std::make_shared<std::thread::id>();
    pool.runOffMainThread([workThread] { *workThread = std::this_thread::get_id(); },
                          [&done, workThread, mainThread] {
                              EXPECT_EQ(std::this_thread::get_id(), mainThread);
                              EXPECT_NE(*workThread, mainThread);
                              done.push_back("work");
                          });
    // Asked for last and far smaller than the first picture, so it would overtake the others if
    // results were handed over as they finished.
    pool.decode(pngOfWidth(3), [&done](Image* /*image*/) { done.push_back("small picture"); });
    pool.waitUntilDecoded();
    EXPECT_TRUE(done.empty()) << "only from the scheduler";
    stepFrames(1);
    EXPECT_EQ(done, (std::vector<std::string>{"picture", "work", "small picture"}));
}

TEST_F(DecodePoolTest, DecodeFilesWaitsForEveryFileAndHandsEachOverOnce) {
    testsupport::TemporaryDirectory directory;
    std::vector<std::string> paths;
    // Index and width are tied together, 10 for index 0 up to 21 for index 11, so a result handed
    // over under the wrong index is noticed.
    for (int index = 0; index < 12; ++index) {
        const std::vector<char> png = pngOfWidth(10 + index);
        paths.push_back(
            directory.write("picture" + std::to_string(index) + ".png", Bytes(png.begin(), png.end())));
    }
    // Two failures of different kinds follow at indices 12 and 13: a file that exists but holds
    // text, and a path where nothing was written.
    paths.push_back(directory.write("not-a-picture.png", std::string("<html></html>")));
    paths.push_back(directory.path() + "/missing.png");

    // One worker: the waiting thread decodes beside it.
    DecodePool pool(1);
    const std::thread::id caller = std::this_thread::get_id();
    // Three outcomes stay apart: -1 means not handed over yet, 0 means handed over as a null
    // image, and a positive number is a decoded width.
    std::vector<int> widthByIndex(paths.size(), -1);
    // Capturing by reference works here because every callback has run by the time decodeFiles
    // returns; the checks below follow without a frame being stepped.
    pool.decodeFiles(paths, [&](std::size_t index, Image* image) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // A failed ASSERT leaves the lambda at once, which keeps a bad index from reaching the
        // vector accesses below.
        ASSERT_LT(index, widthByIndex.size());
        EXPECT_EQ(widthByIndex[index], -1) << "handed over twice: " << index;
        widthByIndex[index] = image != nullptr ? image->getWidth() : 0;
    });
    for (int index = 0; index < 12; ++index) {
        EXPECT_EQ(widthByIndex[static_cast<std::size_t>(index)], 10 + index);
    }
    EXPECT_EQ(widthByIndex[12], 0);
    EXPECT_EQ(widthByIndex[13], 0);
}

TEST_F(DecodePoolTest, FilesReadOnTheWorkersComeBackInOrderWithTheBytesDecodes) {
    testsupport::TemporaryDirectory directory;
    const std::vector<char> large = pngOfWidth(1500, 1500);
    const std::vector<char> small = pngOfWidth(7);
    const std::string largePath = directory.write("large.png", Bytes(large.begin(), large.end()));
    const std::string smallPath = directory.write("small.png", Bytes(small.begin(), small.end()));
    DecodePool pool(4);
    std::vector<int> widths;
    // Each call may take its own copy of this lambda, yet all copies append to the same vector, so
    // jobs from files and from bytes end up in one common order.
    const auto record = [&widths](Image* image) {
        widths.push_back(image != nullptr ? image->getWidth() : 0);
    };
    pool.decodeFile(largePath, record);
    pool.decode(pngOfWidth(3), record);
    // A file that cannot be read still takes its turn and yields the 0 in third place.
    pool.decodeFile(directory.path() + "/missing.png", record);
    pool.decodeFile(smallPath, record);
    EXPECT_TRUE(widths.empty()) << "the caller never waits for a file";
    pool.waitUntilDecoded();
    stepFrames(1);
    EXPECT_EQ(widths, (std::vector<int>{1500, 3, 0, 7}));
}

TEST_F(DecodePoolTest, QueuedPicturesNoLongerWantedAreDroppedUndecodedAndTheRestKeepTheirOrder) {
    testsupport::TemporaryDirectory directory;
    const std::vector<char> fileBytes = pngOfWidth(9);
    const std::string filePath = directory.write("left.png", Bytes(fileBytes.begin(), fileBytes.end()));

    // One worker, held inside the first picture's check until the others have been let go.
    DecodePool pool(1);
    // Two signals in opposite directions: workerHeld tells the test that the worker has entered
    // the first check, and release lets the worker go on. The shared future can be copied into the
    // lambda, which a plain future would not allow.
    std::promise<void> workerHeld;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<int> widths;
    const auto record = [&widths](Image* image) {
        widths.push_back(image != nullptr ? image->getWidth() : 0);
    };
    // A promise can be set only once and throws the second time, so this check relies on being
    // asked a single time for its picture.
    pool.decode(pngOfWidth(2), record, [&workerHeld, released] {
        workerHeld.set_value();
        released.wait();
        return true;
    });

    // The flags are atomic because the test clears them on its own thread while the checks read
    // them on the worker.
    auto leftBytes = std::make_shared<std::atomic<bool>>(true);
    auto leftFile = std::make_shared<std::atomic<bool>>(true);
    auto keptAlive = std::make_shared<int>(0);
    const std::weak_ptr<int> droppedCallbackState = keptAlive;
    pool.decode(
        pngOfWidth(3), [record, keptAlive](Image* image) { record(image); },
        [leftBytes] { return leftBytes->load(); });
    // From here on only the callback holds the integer. Without this reset the local pointer would
    // keep it alive and the weak pointer could not expire.
    keptAlive.reset();
    pool.decodeFile(filePath, record, [leftFile] { return leftFile->load(); });
    pool.decode(pngOfWidth(4), record, [] { return true; });
    pool.decode(pngOfWidth(5), record);

    // The order matters: wait until the only worker is stuck in the first check, clear both flags,
    // then release it. Clearing them after the release would let the worker find the pictures of
    // width 3 and 9 still wanted.
    workerHeld.get_future().wait();
    leftBytes->store(false);
    leftFile->store(false);
    release.set_value();
    pool.waitUntilDecoded();
    stepFrames(1);

    // A dropped picture gets no callback at all, unlike a failed one, which would have added a 0
    // between 2 and 4.
    EXPECT_EQ(widths, (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(pool.droppedCount(), 2u);
    EXPECT_TRUE(droppedCallbackState.expired()) << "a dropped picture's callback is let go";
    EXPECT_EQ(engine::DecodeBudget::shared().reserved(), 0u);
}

TEST_F(DecodePoolTest, GoingAwayWhileDecodingIsQuickAndDeliversNothing) {
    const std::vector<char> large = pngOfWidth(2048, 2048);
    bool delivered = false;
    auto pool = std::make_unique<DecodePool>(2);
    // Forty large pictures for two workers leave most of them waiting when the pool is destroyed,
    // so both running and queued jobs are covered.
    for (int index = 0; index < 40; ++index) {
        pool->decode(large, [&delivered](Image*) { delivered = true; });
    }
    const auto start = std::chrono::steady_clock::now();
    pool.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1)) << "running decodes stop at their next row";
    // Frames run after the pool has gone, so that a delivery still left with the scheduler would
    // show itself.
    stepFrames(2);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(engine::DecodeBudget::shared().reserved(), 0u) << "every share was given back";
}

TEST_F(DecodePoolTest, TheDirectorEndsTheProcessWidePoolAtOnceWhileItDecodes) {
    EXPECT_GE(DecodePool::defaultThreadCount(), 1);
    bool delivered = false;
    // This picture is fully decoded but no frame has delivered it yet. Together with the twenty
    // queued below, it shows that finished results are discarded along with unfinished ones.
    DecodePool::getInstance()->decode(pngOfWidth(4), [&delivered](Image*) { delivered = true; });
    DecodePool::getInstance()->waitUntilDecoded();
    const std::vector<char> large = pngOfWidth(2048, 2048);
    for (int index = 0; index < 20; ++index) {
        DecodePool::getInstance()->decode(large, [&delivered](Image*) { delivered = true; });
    }
    // What the program does when it is asked to quit (window closed, SIGTERM).
    director()->end();
    const auto start = std::chrono::steady_clock::now();
    stepFrames(1);  // the end takes effect: the pool goes before the scheduler's functions run
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    stepFrames(1);
    EXPECT_FALSE(delivered);
    engine::Director::destroyInstance();
    // A new director gets a new pool that works.
    engine::Director::getInstance();
    // The flag is still false at this point, so it can turn true only through the new pool, and
    // only for an image of width 7.
    DecodePool::getInstance()->decode(pngOfWidth(7), [&delivered](Image* image) {
        delivered = image != nullptr && image->getWidth() == 7;
    });
    DecodePool::getInstance()->waitUntilDecoded();
    engine::Director::getInstance()->mainLoop(testsupport::kFrameSeconds);
    EXPECT_TRUE(delivered);
}

}  // namespace
