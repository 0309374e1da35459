// Frame cost against canvas size: a content layer of 100, 10,000 or 100,000 sprites of which
// 100 are in view, at rest and while a pan/zoom glide runs, headless and in a real window.
// Reports main-thread CPU time per frame (p50, p99), draw calls and quads per frame; the whole
// program's time from process start to its first drawn frame; and peak memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ShowcaseScene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/GLRenderer.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"

namespace {

using engine::Director;
using engine::Vec2;

constexpr int kDistinctTextures = 10;
constexpr int kColumnsInView = 10;
constexpr int kRowsInView = 10;
constexpr float kSpacingX = 96.0f;
constexpr float kSpacingY = 64.0f;

enum class Surface { HEADLESS, WINDOW };
enum class Motion { REST, GLIDE };

// The clock counts only the time the calling thread spends running, so waiting on a buffer swap or
// work done by other threads adds nothing; only the difference of two readings on the same thread
// has a meaning.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Takes its values by copy, so sorting leaves the caller's list in frame order. An empty list
// gives 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    // The cast rounds down, so the result is a real sample and never a blend of two: for 200
    // values, fraction 0.99 gives 0.99 * 199 = 197.01, index 197.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// A director with a view and a scene whose canvas holds `count` sprites on a grid, 10 x 10 of
// them in the window.
class FrameFixture {
  public:
    FrameFixture(Surface surface, int count) {
        Director::destroyInstance();
        Director* director = Director::getInstance();
        engine::GLView* view =
            surface == Surface::WINDOW ? engine::GLView::create("velnorzui benchmark") : nullptr;
        // Reached when headless was asked for and also when the window could not be made;
        // frameCost tells the two apart through headless().
        if (view == nullptr) {
            view = engine::GLView::createHeadless();
            _headless = true;
        }
        director->setOpenGLView(view);
        if (_headless) {
            director->setRenderer(&_recorder);
        }

        std::vector<engine::Texture2D*> textures;
        for (int i = 0; i < kDistinctTextures; ++i) {
            // One byte fills all four channels, from 40 for the first texture to 220 for the
            // tenth, so the sum stays within an unsigned char.
            std::vector<unsigned char> pixels(32 * 32 * 4, static_cast<unsigned char>(40 + 20 * i));
            textures.push_back(engine::Texture2D::createWithPixels(pixels.data(), 32, 32));
        }
        _scene = velnorzui::Navigate2D::create();
        // A near-square grid, rounded up: 100 sprites give 10 columns, 10,000 give 100, and
        // 100,000 give 317 (the root is about 316.2).
        const int columns = std::max(kColumnsInView, static_cast<int>(std::ceil(std::sqrt(count))));
        for (int i = 0; i < count; ++i) {
            const int column = i % columns;
            const int row = i / columns;
            // Neighbours never share a texture: one column on shifts the index by 1, one row up by
            // 7. Row 0 starts with texture 0, row 1 with texture 7, row 2 with texture 4.
            engine::Sprite* sprite =
                engine::Sprite::createWithTexture(textures[(row * 7 + column) % kDistinctTextures]);
            // The half step puts each sprite in the middle of its cell: the first at (48, 32), and
            // the first 10 x 10 cells span 960 x 640.
            sprite->setPosition(kSpacingX * (static_cast<float>(column) + 0.5f),
                                kSpacingY * (static_cast<float>(row) + 0.5f));
            _scene->contentLayer->addChild(sprite);
        }
        director->runWithScene(_scene);
        // The first frame is run here, so its one-time costs stay out of the frames that frameCost
        // measures.
        director->mainLoop(1.0f / 60);
    }
    // The director was given a pointer to _recorder, a member of this object, so it is detached
    // before the director is torn down and the member goes away.
    ~FrameFixture() {
        Director::getInstance()->setRenderer(nullptr);
        Director::destroyInstance();
    }
    FrameFixture(const FrameFixture&) = delete;
    FrameFixture& operator=(const FrameFixture&) = delete;

    // Keeps a gentle pan and zoom going so the glide never settles; the view stays on the grid's
    // first 10 x 10 sprites, give or take a column.
    void steer(int frame) {
        // At 0.05 radians a frame the pan comes round after about 126 frames. It moves x between
        // -60 and 20 and y between -45 and 15, while the scale swings between 0.96 and 1.04 at 0.7
        // of that pace.
        const float phase = static_cast<float>(frame) * 0.05f;
        _scene->targetPosition = Vec2(std::sin(phase) * 40.0f - 20.0f, std::cos(phase) * 30.0f - 15.0f);
        _scene->zoomFocus = Vec2(480, 320);
        _scene->targetScale = 1.0f + 0.04f * std::sin(phase * 0.7f);
    }

    std::size_t drawCalls() const {
        if (_headless) {
            return _recorder.batchCount();
        }
        // The cast is unchecked: it relies on a window view drawing with a GLRenderer, which is
        // why the headless case has to return first.
        auto& renderer =
            static_cast<engine::GLRenderer&>(Director::getInstance()->getOpenGLView()->getRenderer());
        return renderer.getDrawCallCount();
    }
    std::size_t quads() const {
        if (_headless) {
            return _recorder.quads().size();
        }
        auto& renderer =
            static_cast<engine::GLRenderer&>(Director::getInstance()->getOpenGLView()->getRenderer());
        return renderer.getQuadCount();
    }
    bool headless() const { return _headless; }

  private:
    bool _headless = false;
    engine::RecordingRenderer _recorder;
    velnorzui::Navigate2D* _scene = nullptr;
};

void frameCost(benchmark::State& state, Surface surface, Motion motion) {
    const int count = static_cast<int>(state.range(0));
    FrameFixture fixture(surface, count);
    // Without this check a failed window would report headless figures under a Window name.
    if (surface == Surface::WINDOW && fixture.headless()) {
        state.SkipWithError("no display for a real window (run under xvfb-run)");
        return;
    }
    std::vector<double> frameSeconds;
    frameSeconds.reserve(4096);
    int frame = 0;
    double drawCalls = 0;
    double quads = 0;
    for (auto _ : state) {
        if (motion == Motion::GLIDE) {
            // Steering comes before the clock is read, so p50 and p99 cover only mainLoop; the
            // benchmark library's own time per iteration includes it.
            fixture.steer(frame);
        }
        const double start = threadCpuSeconds();
        Director::getInstance()->mainLoop(1.0f / 60);
        // The difference is taken before push_back runs, so a list growing past its reserved 4096
        // entries does not lengthen the sample being stored.
        frameSeconds.push_back(threadCpuSeconds() - start);
        drawCalls += static_cast<double>(fixture.drawCalls());
        quads += static_cast<double>(fixture.quads());
        ++frame;
    }
    state.counters["p50_us"] = percentile(frameSeconds, 0.50) * 1e6;
    state.counters["p99_us"] = percentile(frameSeconds, 0.99) * 1e6;
    state.counters["draw_calls"] = frame > 0 ? drawCalls / frame : 0;
    state.counters["quads"] = frame > 0 ? quads / frame : 0;
}

void registerFrameBenchmarks() {
    struct Variant {
        const char* name;
        Surface surface;
        Motion motion;
    };
    const Variant variants[] = {
        {"Headless/Rest", Surface::HEADLESS, Motion::REST},
        {"Headless/Glide", Surface::HEADLESS, Motion::GLIDE},
        {"Window/Rest", Surface::WINDOW, Motion::REST},
        {"Window/Glide", Surface::WINDOW, Motion::GLIDE},
    };
    for (const Variant& variant : variants) {
        // The lambda runs later, from RunSpecifiedBenchmarks, when the variants array is gone, so
        // it captures copies of these values.
        const Surface surface = variant.surface;
        const Motion motion = variant.motion;
        benchmark::RegisterBenchmark(
            (std::string("Frame/") + variant.name).c_str(),
            [surface, motion](benchmark::State& state) { frameCost(state, surface, motion); })
            ->Arg(100)
            ->Arg(10000)
            ->Arg(100000)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(1.0);
    }
}

// Seconds since boot at which this process started, from /proc (clock ticks).
double processStartSeconds() {
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or brackets, so fields are
    // counted from the last ')'. Skipping two characters lands on field 3.
    const std::size_t end = content.rfind(')');
    std::istringstream fields(content.substr(end + 2));
    std::string field;
    unsigned long long startTicks = 0;
    // Fields after the command name start at field 3; the start time is field 22.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            startTicks = std::stoull(field);
        }
    }
    // The start is known only to one tick: at 100 ticks a second, 12345 ticks are 123.45 s, exact
    // to 10 ms.
    return static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// This clock also counts time spent suspended, as the start time in /proc does, so the two can be
// subtracted.
double secondsSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The program's own start: a window, the showcase home screen, one drawn frame.
void reportStartup() {
    Director* director = Director::getInstance();
    engine::GLView* view = engine::GLView::create("velnorzui Test");
    if (view == nullptr) {
        std::printf("startup: no display for a real window (run under xvfb-run)\n");
        // The director is destroyed on this path too, so the benchmarks that follow start without
        // it.
        Director::destroyInstance();
        return;
    }
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0 / 60);
    director->runWithScene(velnorzui::createShowcaseScene());
    director->mainLoop(1.0f / 60);
    (void)view->readPixels();  // waits until the frame is really drawn
    std::printf("startup: process start to first drawn frame: %.1f ms\n",
                (secondsSinceBoot() - processStartSeconds()) * 1000.0);
    Director::destroyInstance();
}

}  // namespace

int main(int argc, char** argv) {
    // Runs first, since anything done before it would count towards the startup time.
    reportStartup();
    registerFrameBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process, so the largest benchmark
    // run sets it; filter to one case to see that case's peak.
    std::printf("peak memory (max resident set): %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
