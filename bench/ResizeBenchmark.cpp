// A window resized by another X client (as a window manager does), back and forth between
// 960 x 640 and 1920 x 1080, on the showcase home screen and on the shipped example document in a
// real window. For each resize: the frames drawn until one shows the new layout (the target is
// one: the very next frame), and the wall-clock time from the X server's resize to that frame
// being drawn (p50, p99, max, and how many took over 33 ms); and, as a baseline in the same run,
// the wall-clock time of a frame at the same size without a resize. A dragged border: a resize
// every frame, each frame checked for its own layout. Then the program's own share:
// laying a scene out again for a new size, headless.
//
// Run with the other benchmarks: build/velnorzui-private-display build/velnorzui_bench
//   --benchmark_filter='resize|relayout|drag'

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/ShowcaseScene.h"
#include "app/WidgetRegistration.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenLoader.h"

// Xlib's macros (Bool, Status) would clash with the program's headers: it comes last.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

using engine::Director;
using Clock = std::chrono::steady_clock;

enum class Shown { SHOWCASE, EXAMPLE };

struct WindowSize {
    int width;
    int height;
};
constexpr WindowSize kSizes[] = {{1920, 1080}, {960, 640}};
// A frame that never comes is a fault of the program, not a slow machine.
constexpr int kMostFramesPerResize = 10;

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The program's window, resized from a second X connection of its own.
class ResizeFixture {
  public:
    explicit ResizeFixture(Shown screen) {
        Director::destroyInstance();
        engine::FileUtils::getInstance()->setResourceRoot(VELNORZUI_BENCH_RESOURCES);
        _view = engine::GLView::create("velnorzui Test");
        if (_view == nullptr) {
            return;
        }
        Director* director = Director::getInstance();
        director->setOpenGLView(_view);
        director->setAnimationInterval(1.0 / 60);
        velnorzui::registerWidgetFactories();
        _scene = screen == Shown::SHOWCASE ? velnorzui::createShowcaseScene()
                                           : velnorzui::loadScreenFromFile("data/root_screen.json");
        director->runWithScene(_scene);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) == SDL_TRUE &&
            info.subsystem == SDL_SYSWM_X11) {
            _programDisplay = info.info.x11.display;
            _window = info.info.x11.window;
            _resizer = XOpenDisplay(nullptr);
        }
        for (int frame = 0; frame < 30; ++frame) {
            drawFrame();
        }
    }
    ~ResizeFixture() {
        if (_resizer != nullptr) {
            XCloseDisplay(_resizer);
        }
        engine::AutoreleasePool::getInstance()->clear();
        Director::destroyInstance();
    }
    ResizeFixture(const ResizeFixture&) = delete;
    ResizeFixture& operator=(const ResizeFixture&) = delete;

    bool usable() const { return _view != nullptr && _resizer != nullptr; }

    // Returns once the X server has resized the window and its notice is in the program's queue.
    void resize(const WindowSize& size) {
        XResizeWindow(_resizer, _window, static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height));
        XSync(_resizer, False);
        XSync(_programDisplay, False);
    }

    // One frame of the program, waited for until it is drawn (read back).
    void drawFrame() {
        Director::getInstance()->mainLoop(1.0f / 60);
        _frame = _view->readPixels();
    }

    // The last frame was drawn at this size and shows the layout made for it: the white showcase
    // with its logo at the centre of its upper half, or the toolbar's bar reaching the right edge.
    bool showsLayoutFor(const WindowSize& size) const {
        if (_frame.size() !=
            static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4) {
            return false;
        }
        if (_view->getVisibleSize() !=
            engine::Size(static_cast<float>(size.width), static_cast<float>(size.height))) {
            return false;
        }
        auto pixel = [this, &size](int x, int yFromTop) {
            const std::size_t index =
                (static_cast<std::size_t>(yFromTop) * static_cast<std::size_t>(size.width) +
                 static_cast<std::size_t>(x)) *
                4;
            return std::array<int, 3>{_frame[index], _frame[index + 1], _frame[index + 2]};
        };
        auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance) {
            return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
                   std::abs(a[2] - b[2]) <= tolerance;
        };
        const std::array<int, 3> white{255, 255, 255};
        if (_scene->canvasLayout) {
            // The logo is drawn at scale 1 about (W / 2, 3 H / 4): its square's orange ring lies
            // 190 points left of that; the corner is white.
            const std::array<int, 3> orange{255, 112, 67};
            return near(pixel(size.width / 2 - 190, size.height / 4), orange, 8) &&
                   near(pixel(size.width - 2, 2), white, 8);
        }
        // The bar (60, 63, 65) at alpha 210 over the background, in the top-right corner.
        const engine::Color3B& background = _scene->backgroundColor;
        auto blend = [](int over, int under) { return (over * 210 + under * 45 + 127) / 255; };
        const std::array<int, 3> bar{blend(60, background.r), blend(63, background.g),
                                     blend(65, background.b)};
        return near(pixel(size.width - 2, 3), bar, 6) && !near(pixel(size.width - 2, 70), bar, 2);
    }

  private:
    engine::GLView* _view = nullptr;
    velnorzui::Navigate2D* _scene = nullptr;
    Display* _programDisplay = nullptr;
    Display* _resizer = nullptr;
    Window _window = 0;
    std::vector<unsigned char> _frame;
};

void resizeToNextFrame(benchmark::State& state, Shown screen) {
    ResizeFixture fixture(screen);
    if (!fixture.usable()) {
        state.SkipWithError("no X display for a real window (run under velnorzui-private-display)");
        return;
    }
    std::vector<double> resizeMs;
    std::vector<double> steadyMs;
    int mostFrames = 0;
    int missed = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const WindowSize& size = kSizes[next];
        next = (next + 1) % std::size(kSizes);
        fixture.resize(size);
        const Clock::time_point resized = Clock::now();
        int frames = 0;
        do {
            fixture.drawFrame();
            ++frames;
        } while (!fixture.showsLayoutFor(size) && frames < kMostFramesPerResize);
        resizeMs.push_back(milliseconds(Clock::now() - resized));
        mostFrames = std::max(mostFrames, frames);
        if (!fixture.showsLayoutFor(size)) {
            ++missed;
        }
        // The same size without a resize, for comparison.
        const Clock::time_point steady = Clock::now();
        fixture.drawFrame();
        steadyMs.push_back(milliseconds(Clock::now() - steady));
    }
    const auto over33 = std::count_if(resizeMs.begin(), resizeMs.end(), [](double ms) { return ms > 33.0; });
    state.counters["frames_to_new_layout_max"] = mostFrames;
    state.counters["never_shown"] = missed;
    state.counters["resize_p50_ms"] = percentile(resizeMs, 0.50);
    state.counters["resize_p99_ms"] = percentile(resizeMs, 0.99);
    state.counters["resize_max_ms"] = percentile(resizeMs, 1.0);
    state.counters["resize_over_33ms"] = static_cast<double>(over33);
    state.counters["steady_p50_ms"] = percentile(steadyMs, 0.50);
    state.counters["steady_p99_ms"] = percentile(steadyMs, 0.99);
    const double steady = percentile(steadyMs, 0.50);
    state.counters["resize_over_steady_p50"] = steady > 0.0 ? percentile(resizeMs, 0.50) / steady : 0.0;
}

// A border dragged by the user: the window grows by a few points every frame, from 960 x 640 to
// about 1920 x 1080 and back, and every frame must show the layout of its own size. Wall-clock
// frame intervals, read-back included.
void dragResize(benchmark::State& state, Shown screen) {
    ResizeFixture fixture(screen);
    if (!fixture.usable()) {
        state.SkipWithError("no X display for a real window (run under velnorzui-private-display)");
        return;
    }
    constexpr int kSteps = 120;
    std::vector<double> frameMs;
    int stale = 0;
    int step = 0;
    for (auto _ : state) {
        const int phase = step % (2 * kSteps);
        const int along = phase < kSteps ? phase : 2 * kSteps - phase;
        const WindowSize size{960 + along * 8, 640 + along * 11 / 3};
        ++step;
        const Clock::time_point start = Clock::now();
        fixture.resize(size);
        fixture.drawFrame();
        frameMs.push_back(milliseconds(Clock::now() - start));
        if (!fixture.showsLayoutFor(size)) {
            ++stale;
        }
    }
    state.counters["stale_frames"] = stale;
    state.counters["frame_p50_ms"] = percentile(frameMs, 0.50);
    state.counters["frame_p99_ms"] = percentile(frameMs, 0.99);
    state.counters["frame_max_ms"] = percentile(frameMs, 1.0);
    state.counters["frames_over_33ms"] = static_cast<double>(
        std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms > 33.0; }));
}

// The program's own share of a resize, without a window: laying the scene out again for the new
// size (what runs between the window's notice and the frame), in main-thread CPU time.
void relayoutOnly(benchmark::State& state, Shown screen) {
    Director::destroyInstance();
    engine::FileUtils::getInstance()->setResourceRoot(VELNORZUI_BENCH_RESOURCES);
    Director* director = Director::getInstance();
    engine::GLView* view = engine::GLView::createHeadless();
    director->setOpenGLView(view);
    velnorzui::registerWidgetFactories();
    director->runWithScene(screen == Shown::SHOWCASE
                               ? velnorzui::createShowcaseScene()
                               : velnorzui::loadScreenFromFile("data/root_screen.json"));
    director->mainLoop(1.0f / 60);
    std::size_t next = 0;
    for (auto _ : state) {
        const WindowSize& size = kSizes[next];
        next = (next + 1) % std::size(kSizes);
        view->setFrameSize(static_cast<float>(size.width), static_cast<float>(size.height));
    }
    engine::AutoreleasePool::getInstance()->clear();
    Director::destroyInstance();
}

BENCHMARK_CAPTURE(relayoutOnly, Showcase, Shown::SHOWCASE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(relayoutOnly, Example, Shown::EXAMPLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(resizeToNextFrame, Showcase, Shown::SHOWCASE)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resizeToNextFrame, Example, Shown::EXAMPLE)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dragResize, Showcase, Shown::SHOWCASE)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dragResize, Example, Shown::EXAMPLE)->Iterations(240)->Unit(benchmark::kMillisecond);

}  // namespace
