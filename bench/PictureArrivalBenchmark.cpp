// What pictures cost the main thread, in a real window. A downloaded picture: decoding, converting
// and uploading it there (as every picture was once handled), against only uploading a picture the
// decode pool has already decoded. A 1600 x 1000 photo-like JPEG (1.6 MP); wall-clock time per
// picture, five repetitions of twenty pictures. And the build of a screen read from a file with
// sixteen such pictures, which waits until all are decoded and uploaded.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "screens/ScreenBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

// Smooth shapes with grain, so the file compresses like a photo rather than like a flat colour.
std::vector<std::uint8_t> photoLikeJpeg() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    unsigned int noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) % 24) - 12;
            const double wave = std::sin(x * 0.013) * std::cos(y * 0.021);
            std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            pixel[0] = static_cast<std::uint8_t>(std::clamp(int(128 + 100 * wave) + grain, 0, 255));
            pixel[1] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + grain, 0, 255));
            pixel[2] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight - grain, 0, 255));
        }
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * kWidth * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return file;
}

const std::vector<std::uint8_t>& pictureFile() {
    static const std::vector<std::uint8_t> file = photoLikeJpeg();
    return file;
}

// A director with a real window for the length of one benchmark run.
class WindowFixture {
  public:
    WindowFixture() {
        engine::Director::destroyInstance();
        engine::GLView* view = engine::GLView::create("velnorzui benchmark");
        if (view != nullptr) {
            engine::Director::getInstance()->setOpenGLView(view);
            _ready = true;
        }
    }
    ~WindowFixture() { engine::Director::destroyInstance(); }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;
    bool ready() const { return _ready; }

  private:
    bool _ready = false;
};

enum class MainThreadShare {
    // The way every picture once arrived: decoded, converted and uploaded in the frame that got it.
    DECODE_AND_UPLOAD,
    // Now: the pool decoded the picture on a worker (outside the timing here); the main thread only
    // uploads it and makes the sprite.
    UPLOAD_ONLY,
};

// The main thread's time for one picture: decode (or not), upload, sprite.
double onePicture(MainThreadShare share, const std::vector<std::uint8_t>& file) {
    engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
    auto* image = new engine::Image();
    Clock::time_point start = Clock::now();
    image->initWithImageData(file.data(), file.size());
    if (share == MainThreadShare::UPLOAD_ONLY) {
        start = Clock::now();
    }
    engine::Sprite* sprite = nullptr;
    cache->addImageAsync(image, "picture", [&sprite](engine::Texture2D* texture) {
        sprite = engine::Sprite::createWithTexture(texture);
    });
    image->release();
    // The upload steps of as many frames as the picture's bands take, back to back.
    while (cache->getPendingUploadCount() > 0) {
        cache->uploadPendingImages();
    }
    benchmark::DoNotOptimize(sprite);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cache->removeAllTextures();
    engine::AutoreleasePool::getInstance()->clear();
    return seconds;
}

void pictureArrival(benchmark::State& state, MainThreadShare share) {
    WindowFixture window;
    if (!window.ready()) {
        state.SkipWithError("no display for a real window (run under xvfb-run)");
        return;
    }
    const std::vector<std::uint8_t>& file = pictureFile();
    for (auto _ : state) {
        state.SetIterationTime(onePicture(share, file));
    }
    state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024.0;
}

BENCHMARK_CAPTURE(pictureArrival, DecodeAndUpload, MainThreadShare::DECODE_AND_UPLOAD)
    ->Name("PictureArrival/MainThread/DecodeAndUpload_1600x1000_jpeg")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);
BENCHMARK_CAPTURE(pictureArrival, UploadOnly, MainThreadShare::UPLOAD_ONLY)
    ->Name("PictureArrival/MainThread/UploadOnly_1600x1000_jpeg")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);

// A data folder with `count` copies of the picture and a document showing each in an image widget.
class PictureScreen {
  public:
    explicit PictureScreen(int count)
        : _root(std::filesystem::temp_directory_path() / "velnorzui-bench-screen") {
        std::filesystem::create_directories(_root / "data");
        const std::vector<std::uint8_t>& file = pictureFile();
        _document = R"({"widgets": [)";
        for (int index = 0; index < count; ++index) {
            const std::string name = "picture" + std::to_string(index) + ".jpg";
            std::ofstream(_root / "data" / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            _document += std::string(index > 0 ? "," : "") +
                         R"({"widget": "image", "x": 0, "y": 0, "images": [)" + R"({"image_path": ")" + name +
                         R"(", "target_scale": 1}]})";
        }
        _document += "]}";
        _savedRoot = engine::FileUtils::getInstance()->getResourceRoot();
        engine::FileUtils::getInstance()->setResourceRoot(_root.string());
    }
    ~PictureScreen() {
        engine::FileUtils::getInstance()->setResourceRoot(_savedRoot);
        std::filesystem::remove_all(_root);
    }
    PictureScreen(const PictureScreen&) = delete;
    PictureScreen& operator=(const PictureScreen&) = delete;
    const std::string& document() const { return _document; }

  private:
    std::filesystem::path _root;
    std::string _savedRoot;
    std::string _document;
};

void fileScreenBuild(benchmark::State& state) {
    WindowFixture window;
    if (!window.ready()) {
        state.SkipWithError("no display for a real window (run under xvfb-run)");
        return;
    }
    const PictureScreen screen(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(velnorzui::buildScreen(screen.document().c_str(), false));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        engine::Director::getInstance()->getTextureCache()->removeAllTextures();
        engine::AutoreleasePool::getInstance()->clear();
    }
}

BENCHMARK(fileScreenBuild)
    ->Name("FileScreenBuild/1600x1000_jpegs")
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);

}  // namespace
