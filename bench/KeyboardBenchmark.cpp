// What a key press costs on a screen of 100 and of 100,000 jumps with about 100 in view, headless:
// the press's way from the window layer through the event dispatcher to the scene, for an arrow
// key (a pan step) and for Tab (the focus ring moving to the next jump in view). Besides the time
// per press it counts the heap allocations per press, which should be none once the screen has
// been met: a held arrow key repeats some thirty times a second.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "app/WidgetRegistration.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/DesktopInput.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"

// Every allocation of this benchmark program is counted; only the key presses read the count.
namespace {
std::atomic<std::uint64_t> allocationCount{0};
}  // namespace

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

// These deletes free what the new above took from malloc; GCC, seeing both in one file, takes
// the pairing for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

namespace {

constexpr int kColumnsInView = 10;
constexpr float kSpacingX = 96.0f;
constexpr float kSpacingY = 64.0f;

// A grid of `count` jumps, 10 x 10 of them in the 960 x 640 window at the initial view.
std::string jumpDocument(int count) {
    const int columns = std::max(kColumnsInView, static_cast<int>(std::sqrt(static_cast<double>(count))));
    std::string text = R"({"viewport": {"x": 0, "y": 0, "width": 960, "height": 640}, "widgets": [)";
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % columns) * kSpacingX + 48.0f;
        const float y = static_cast<float>(i / columns) * kSpacingY + 32.0f;
        if (i != 0) {
            text += ',';
        }
        text += R"({"widget": "jump", "x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y) +
                R"(, "scale": 0.1, "image_normal": "images/button_tiny.png",)"
                R"( "target_view": {"x": 0, "y": 0, "width": 96, "height": 64}})";
    }
    text += "]}";
    return text;
}

enum class Key { ARROW, TAB };

void runKeyPresses(benchmark::State& state, Key key) {
    engine::Director::destroyInstance();
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(engine::GLView::createHeadless());
    engine::FileUtils::getInstance()->setResourceRoot(VELNORZUI_BENCH_RESOURCES);
    velnorzui::registerWidgetFactories();
    velnorzui::Navigate2D* scene =
        velnorzui::buildScreen(jumpDocument(static_cast<int>(state.range(0))).c_str(), false);
    scene->retain();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60);
    engine::DesktopInput& input = director->getOpenGLView()->getInput();

    // Meets the screen once: the first Tab sizes the list of jumps in view and makes the ring.
    input.keyPressed(engine::KeyCode::KEY_TAB, engine::KeyModifiers(), false);
    std::uint64_t presses = 0;
    std::uint64_t allocations = 0;
    bool right = true;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount.load(std::memory_order_relaxed);
        if (key == Key::TAB) {
            input.keyPressed(engine::KeyCode::KEY_TAB, engine::KeyModifiers(), false);
        } else {
            // Right and left in turn, so the view stays where the jumps are.
            input.keyPressed(right ? engine::KeyCode::KEY_RIGHT_ARROW : engine::KeyCode::KEY_LEFT_ARROW,
                             engine::KeyModifiers(), false);
            right = !right;
        }
        allocations += allocationCount.load(std::memory_order_relaxed) - before;
        ++presses;
    }
    state.counters["allocations_per_press"] =
        static_cast<double>(allocations) / static_cast<double>(presses == 0 ? 1 : presses);
    scene->release();
    engine::AutoreleasePool::getInstance()->clear();
    engine::Director::destroyInstance();
}

void BM_ArrowKeyPress(benchmark::State& state) {
    runKeyPresses(state, Key::ARROW);
}

void BM_TabKeyPress(benchmark::State& state) {
    runKeyPresses(state, Key::TAB);
}

BENCHMARK(BM_ArrowKeyPress)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TabKeyPress)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
