// Cost against document size for documents of image sequences and jumps, headless: building the
// scene from its text (wall-clock time and the growth of peak memory), and the frame's work
// without drawing (the scene's glide and widget notifications, the actions they start, and for a
// drag the touch event's dispatch) while a pan, a wheel-zoom glide or a drag runs with about 100
// widgets in view. Documents of 100 and 100,000 widgets run side by side, so compare the ratios.
// And the main thread's share of a fetched document's arrival: read and built, or built from the
// model read off the main thread.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <string>

#include "app/WidgetRegistration.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenModel.h"
#include "screens/WidgetRegistry.h"

namespace {

constexpr int kColumnsInView = 10;
constexpr float kSpacingX = 96.0f;
constexpr float kSpacingY = 64.0f;

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The cells across (and up) from the grid's corner that the view's neighbourhood reaches through
// the glides: the view (10 x 10 cells at zoom 1) grown by its size on every side, and the pans'
// 200 x 100 points, with cells to spare.
constexpr int kNeighbourhoodCells = 24;

enum class Extent { WHOLE, NEIGHBOURHOOD };

// A square-ish grid of `count` widgets, alternately image sequences of three levels and jumps
// with a highlight, 10 x 10 of them in the 960 x 640 window at the initial view (the grid's
// corner). Its neighbourhood keeps only the widgets within kNeighbourhoodCells of the corner: the
// same widgets in and around the view through the glides, and nothing farther away.
std::string widgetDocument(int count, Extent extent = Extent::WHOLE) {
    const int columns = std::max(kColumnsInView, static_cast<int>(std::sqrt(static_cast<double>(count))));
    std::string text = R"({"viewport": {"x": 0, "y": 0, "width": 960, "height": 640}, "widgets": [)";
    text.reserve(static_cast<std::size_t>(count) * 330);
    bool first = true;
    for (int i = 0; i < count; ++i) {
        if (extent == Extent::NEIGHBOURHOOD &&
            (i % columns >= kNeighbourhoodCells || i / columns >= kNeighbourhoodCells)) {
            continue;
        }
        const float x = static_cast<float>(i % columns) * kSpacingX + 48.0f;
        const float y = static_cast<float>(i / columns) * kSpacingY + 32.0f;
        if (!first) {
            text += ',';
        }
        first = false;
        const std::string position =
            "\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"scale\": 0.1";
        if (i % 2 == 0) {
            text += R"({"widget": "image", )" + position +
                    R"(, "images": [{"target_scale": 1, "image_path": "images/island_1.png"},)"
                    R"({"target_scale": 4, "image_path": "images/island_2.png"},)"
                    R"({"target_scale": 16, "image_path": "images/island_3.png"}]})";
        } else {
            text += R"({"widget": "jump", )" + position +
                    R"(, "image_normal": "images/button_tiny.png",)"
                    R"( "image_selected": "images/button_tiny_selected.png",)"
                    R"( "target_view": {"x": 0, "y": 0, "width": 96, "height": 64}})";
        }
    }
    text += "]}";
    return text;
}

void startHeadlessDirector() {
    engine::Director::destroyInstance();
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(engine::GLView::createHeadless());
    engine::FileUtils::getInstance()->setResourceRoot(VELNORZUI_BENCH_RESOURCES);
    velnorzui::registerWidgetFactories();
}

void stopHeadlessDirector() {
    engine::AutoreleasePool::getInstance()->clear();
    engine::Director::destroyInstance();
}

void BM_BuildImageAndJumpDocument(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = widgetDocument(count);
    double seconds = 0.0;
    const long peakBefore = peakResidentKilobytes();
    for (auto _ : state) {
        startHeadlessDirector();
        const auto start = std::chrono::steady_clock::now();
        velnorzui::Navigate2D* scene = velnorzui::buildScreen(text.c_str(), false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(scene);
        state.counters["widgets"] = static_cast<double>(scene->registeredWidgets.size());
        stopHeadlessDirector();
    }
    state.counters["build_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["peak_growth_MB"] = static_cast<double>(peakResidentKilobytes() - peakBefore) / 1024.0;
}

// The main thread's work when a fetched document arrives, headless: its text read and its scene
// built there (`read_and_build_ms`, what it did before documents were read on the HTTP client's
// worker), against building from the model the worker read (`build_ms`, what it does now), and
// the worker's reading itself (`worker_read_ms`).
void BM_FetchedDocumentArrival(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = widgetDocument(count);
    const std::string url = "http://127.0.0.1:9/feeds/generated.json";
    double readAndBuild = 0.0;
    double build = 0.0;
    double read = 0.0;
    for (auto _ : state) {
        startHeadlessDirector();
        // A first build loads what every build shares (the cursor, the toolbar's pictures).
        benchmark::DoNotOptimize(velnorzui::buildFetchedScreen("{}", url));
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(velnorzui::buildFetchedScreen(text.c_str(), url));
        readAndBuild += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        engine::AutoreleasePool::getInstance()->clear();

        const velnorzui::WidgetFactories factories = velnorzui::widgetFactories();
        start = std::chrono::steady_clock::now();
        const auto model =
            velnorzui::readScreenModel(text.c_str(), velnorzui::ScreenSource{true, url}, factories);
        read += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(velnorzui::buildScreen(*model));
        build += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stopHeadlessDirector();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["read_and_build_ms"] = 1000.0 * readAndBuild / iterations;
    state.counters["build_ms"] = 1000.0 * build / iterations;
    state.counters["worker_read_ms"] = 1000.0 * read / iterations;
    state.counters["main_thread_ratio"] = build / readAndBuild;
}

enum class Motion { PAN, ZOOM, DRAG };

// The scene's step and the actions it started (the cross-fades), without drawing.
void stepFrame(velnorzui::Navigate2D* scene) {
    constexpr float kFrameSeconds = 1.0f / 60.0f;
    scene->update(kFrameSeconds);
    engine::Director::getInstance()->getActionManager()->update(kFrameSeconds);
}

void dispatchTouch(engine::EventTouch::EventCode code, engine::Touch* touch) {
    engine::EventTouch event;
    event.setEventCode(code);
    event.setTouches({touch});
    engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

// The scene's frame step while a glide runs; the widgets' own work is included, drawing is not.
void runGlides(benchmark::State& state, Motion motion) {
    const int count = static_cast<int>(state.range(0));
    const Extent extent = state.range(1) != 0 ? Extent::NEIGHBOURHOOD : Extent::WHOLE;
    startHeadlessDirector();
    velnorzui::Navigate2D* scene = velnorzui::buildScreen(widgetDocument(count, extent).c_str(), false);
    state.counters["widgets"] = static_cast<double>(scene->registeredWidgets.size());
    scene->retain();
    engine::Director::getInstance()->runWithScene(scene);
    scene->update(0.0f);  // the first step meets every widget once
    auto* touch = new engine::Touch();
    touch->setTouchInfo(0, engine::Vec2(400.0f, 300.0f));
    if (motion == Motion::DRAG) {
        dispatchTouch(engine::EventTouch::EventCode::BEGAN, touch);
    }
    int frame = 0;
    for (auto _ : state) {
        if (motion == Motion::DRAG) {
            // One move a frame, back and forth along 300 points.
            const float offset = static_cast<float>(frame % 60 < 30 ? frame % 30 : 30 - frame % 30) * 10.0f;
            touch->setTouchInfo(0, engine::Vec2(400.0f + offset, 300.0f));
            dispatchTouch(engine::EventTouch::EventCode::MOVED, touch);
            stepFrame(scene);
            ++frame;
            continue;
        }
        if (frame % 30 == 0) {
            const float direction = (frame / 30) % 2 == 0 ? 1.0f : -1.0f;
            if (motion == Motion::PAN) {
                scene->targetPosition += engine::Vec2(200.0f * direction, 100.0f * direction);
            } else {
                scene->zoomFocus = engine::Vec2(480.0f, 320.0f);
                scene->targetScale = direction > 0.0f ? 3.0f : 1.0f;
            }
        }
        stepFrame(scene);
        ++frame;
    }
    if (motion == Motion::DRAG) {
        dispatchTouch(engine::EventTouch::EventCode::ENDED, touch);
    }
    touch->release();
    scene->release();
    stopHeadlessDirector();
}

void BM_PanGlideFrameStep(benchmark::State& state) {
    runGlides(state, Motion::PAN);
}

void BM_ZoomGlideFrameStep(benchmark::State& state) {
    runGlides(state, Motion::ZOOM);
}

// A touch drag: one move event dispatched and one frame step.
void BM_DragFrameStep(benchmark::State& state) {
    runGlides(state, Motion::DRAG);
}

BENCHMARK(BM_BuildImageAndJumpDocument)->Arg(100)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchedDocumentArrival)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// The glides on documents of 100 and 100,000 widgets, and on the 100,000's neighbourhood (the
// second argument 1): the large document against its neighbourhood is what the rest of the canvas
// costs per frame; against 100 widgets, the widgets near the view count too.
void glideSizes(benchmark::internal::Benchmark* glide) {
    glide->Args({100, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PanGlideFrameStep)->Apply(glideSizes);
BENCHMARK(BM_ZoomGlideFrameStep)->Apply(glideSizes);
BENCHMARK(BM_DragFrameStep)->Apply(glideSizes);

}  // namespace
