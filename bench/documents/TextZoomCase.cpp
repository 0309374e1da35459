/*
 * Zooms a page of text in and out by pushed wheel events and records what that does to its labels'
 * textures and to the frame times. The driver node sits in the loaded screen; its update measures
 * the frame just past, compares the labels' textures with those it remembered, then moves a chain
 * of phases on and pushes the next wheel step. The settling phases write text memory to the
 * report, and the last phase adds the counts and ends the loop. The program object keeps the
 * driver alive beyond the loop, so finish() has to come after run().
 */
#include "TextZoomCase.h"

#include <SDL.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "FrameStatistics.h"
#include "GLCallCounter.h"
#include "ProgramWindow.h"
#include "ScriptedInput.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Label.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenLoader.h"
#include "widgets/ZUILabel.h"

namespace bench {

namespace {

constexpr int kWarmUpFrames = 30;
// 1.1 to the 22nd: 8.1.
constexpr int kWheelSteps = 22;
// With 22 steps, a wheel phase lasts 22 * 2 = 44 frames.
constexpr int kFramesPerWheelStep = 2;
// After the glide: frames at rest before the text's memory is read.
constexpr int kRestFrames = 60;
// Upper bound on a settling phase: after this many frames it ends even if the view still moves, so
// a glide without end cannot hold up the script.
constexpr int kLongestGlide = 600;
// A frame moves the view when some point of the window moves by this much (window points).
constexpr float kVisibleMotion = 0.5f;

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread alone, so time spent asleep or blocked is left out, unlike in the
// wall-clock interval. Two seconds and 500,000 ns give 2000.5.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

enum class Phase { WARM_UP, WHEEL_IN, SETTLE_IN, WHEEL_OUT, SETTLE_OUT, DONE };

// Drives the script from the scene's updates (after the scene's own, so it sees the view of the
// frame about to be drawn) and reads every label's texture once a frame.
class TextZoomDriver : public engine::Node {
  public:
    static TextZoomDriver* create(velnorzui::Navigate2D* screen) {
        auto* driver = new TextZoomDriver(screen);
        driver->init();
        driver->autorelease();
        return driver;
    }

    void update(float /*deltaSeconds*/) override {
        // The phases count frames, rests included: the loop may not rest meanwhile.
        engine::Director::getInstance()->getFrameDemand().requestFrame();
        ++_frame;
        // From the last update to this one: the frame whose drawing the texture count below sees.
        const Clock::time_point now = Clock::now();
        const double threadCpu = threadCpuMilliseconds();
        const double interval = std::chrono::duration<double, std::milli>(now - _lastUpdate).count();
        const double cpu = threadCpu - _lastThreadCpu;
        _lastUpdate = now;
        _lastThreadCpu = threadCpu;
        // Tells of the frame about to be drawn, while the textures show what the previous drawing
        // did. That is why the count below goes by _lastFrameMoved, and why that field is
        // overwritten only after the count.
        const bool moved = viewMoved();
        const std::size_t againBefore = _againAtRest + _againWhileMoving;
        countTextureChanges();
        // The first update has no earlier one to measure from: _lastUpdate and _lastThreadCpu
        // still hold their defaults, so its interval and CPU time mean nothing.
        if (_frame > 1 && _againAtRest + _againWhileMoving > againBefore) {
            _longestRasterFrame = std::max(_longestRasterFrame, interval);
            _longestRasterFrameCpu = std::max(_longestRasterFrameCpu, cpu);
        }
        _lastFrameMoved = moved;
        if (_phase != Phase::WARM_UP) {
            _statistics.markFrame(_phase == Phase::SETTLE_IN || _phase == Phase::SETTLE_OUT ||
                                          _phase == Phase::WHEEL_IN || _phase == Phase::WHEEL_OUT
                                      ? Motion::ZOOM
                                      : Motion::REST);
        }
        // Comes last, so that a phase entered here applies from the next update on and this frame
        // is still counted under the old one.
        advance(moved);
    }

    CaseReport report;
    const FrameStatistics& statistics() const { return _statistics; }

  private:
    // The statistics get 4 * 600 + 400 = 2800, above the updates the longest script takes: 30 + 44
    // + 600 + 44 + 600 + 1 = 1319.
    explicit TextZoomDriver(velnorzui::Navigate2D* screen)
        : _screen(screen), _statistics(static_cast<std::size_t>(4 * kLongestGlide + 400)) {
        // Labels are gathered once, so the screen must have its widgets registered before the
        // driver is made. The pointers are not retained: the labels have to live as long as the
        // driver is updated.
        for (velnorzui::ZUINode* widget : screen->registeredWidgets) {
            if (auto* label = dynamic_cast<velnorzui::widgets::ZUILabel*>(widget)) {
                _labels.push_back(label->getLabel());
            }
        }
        _textures.assign(_labels.size(), nullptr);
    }

    // Takes the largest change in the view's origin or size since the previous call, times the
    // scale to get window points: a shift of 0.1 is motion at scale 8 (0.8) but not at scale 1.
    // The call replaces _lastView, so it belongs once in a frame.
    bool viewMoved() {
        const engine::Rect view = _screen->shownViewRect();
        const float scale = _screen->contentLayer->getScale();
        const float motion = std::max({std::fabs(view.origin.x - _lastView.origin.x),
                                       std::fabs(view.origin.y - _lastView.origin.y),
                                       std::fabs(view.size.width - _lastView.size.width),
                                       std::fabs(view.size.height - _lastView.size.height)}) *
                             scale;
        _lastView = view;
        return motion >= kVisibleMotion;
    }

    // What the last frame's drawing did to the labels' textures, counted under that frame's motion.
    void countTextureChanges() {
        // Textures are told apart by address, and the remembered pointer is not read through, as
        // its texture may be gone. A texture that replaces another counts as "again", one that
        // follows null as "first", even if the label had a texture before the null.
        for (std::size_t index = 0; index < _labels.size(); ++index) {
            const engine::Texture2D* texture = _labels[index]->getTexture();
            if (texture != _textures[index] && texture != nullptr && _phase != Phase::WARM_UP) {
                const bool again = _textures[index] != nullptr;
                if (_lastFrameMoved) {
                    (again ? _againWhileMoving : _firstWhileMoving) += 1;
                } else {
                    (again ? _againAtRest : _firstAtRest) += 1;
                }
            }
            // Stored during warm-up too, when nothing is counted, so the textures made by then
            // become the baseline.
            _textures[index] = texture;
        }
    }

    std::size_t textBytes() const {
        std::size_t bytes = 0;
        for (const engine::Label* label : _labels) {
            bytes += label->getTexture() != nullptr ? label->getTexture()->getByteSize() : 0;
        }
        return bytes;
    }

    void wheel(int steps) const {
        ScriptedInput::pushWheelAt(SDL_GetWindowID(SDL_GL_GetCurrentWindow()), steps, 480, 320);
    }

    // Rest counts frames without visible motion; a phase that settles ends after kRestFrames of
    // them (or a long glide), reading the text's memory.
    void advance(bool moved) {
        _stillFrames = moved ? 0 : _stillFrames + 1;
        ++_phaseFrame;
        switch (_phase) {
            case Phase::WARM_UP:
                if (_phaseFrame >= kWarmUpFrames) {
                    startCountingGLCalls();
                    report.set("text_bytes_zoom1", static_cast<double>(textBytes()));
                    enter(Phase::WHEEL_IN);
                }
                break;
            case Phase::WHEEL_IN:
            case Phase::WHEEL_OUT:
                // _phaseFrame is already 1 on a phase's first update, so the steps go out on
                // frames 1, 3, ... 43: 22 of them before the phase ends at 44.
                if (_phaseFrame % kFramesPerWheelStep == 1) {
                    wheel(_phase == Phase::WHEEL_IN ? 1 : -1);
                }
                if (_phaseFrame >= kWheelSteps * kFramesPerWheelStep) {
                    enter(_phase == Phase::WHEEL_IN ? Phase::SETTLE_IN : Phase::SETTLE_OUT);
                }
                break;
            case Phase::SETTLE_IN:
            case Phase::SETTLE_OUT:
                if (_stillFrames >= kRestFrames || _phaseFrame >= kLongestGlide) {
                    const bool in = _phase == Phase::SETTLE_IN;
                    report.set(in ? "text_bytes_zoom8" : "text_bytes_back", static_cast<double>(textBytes()));
                    if (in) {
                        report.set("zoom", _screen->contentLayer->getScale());
                    }
                    enter(in ? Phase::WHEEL_OUT : Phase::DONE);
                }
                break;
            case Phase::DONE:
                // Updates may still come after the loop is told to end; the flag keeps the report
                // from being written again.
                if (!_quitting) {
                    report.set("again_moving", static_cast<double>(_againWhileMoving));
                    report.set("first_moving", static_cast<double>(_firstWhileMoving));
                    report.set("again_rest", static_cast<double>(_againAtRest));
                    report.set("first_rest", static_cast<double>(_firstAtRest));
                    report.set("raster_frame_max_ms", _longestRasterFrame);
                    report.set("raster_frame_cpu_max_ms", _longestRasterFrameCpu);
                    endTheLoop();
                    _quitting = true;
                }
                break;
        }
    }

    // Both counters restart, so still frames from before the change cannot shorten the next
    // settling phase.
    void enter(Phase phase) {
        _phase = phase;
        _phaseFrame = 0;
        _stillFrames = 0;
    }

    velnorzui::Navigate2D* _screen;  // the parent
    std::vector<engine::Label*> _labels;
    std::vector<const engine::Texture2D*> _textures;
    FrameStatistics _statistics;
    engine::Rect _lastView;
    bool _lastFrameMoved = false;
    Phase _phase = Phase::WARM_UP;
    int _frame = 0;
    int _phaseFrame = 0;
    int _stillFrames = 0;
    std::size_t _againWhileMoving = 0;
    std::size_t _firstWhileMoving = 0;
    std::size_t _againAtRest = 0;
    std::size_t _firstAtRest = 0;
    bool _quitting = false;
    Clock::time_point _lastUpdate;
    double _lastThreadCpu = 0.0;
    double _longestRasterFrame = 0.0;
    double _longestRasterFrameCpu = 0.0;
};

class TextZoomProgram : public engine::Application {
  public:
    explicit TextZoomProgram(std::string document) : _document(std::move(document)) {}

    bool applicationDidFinishLaunching() override {
        if (!openProgramWindow()) {
            return false;
        }
        velnorzui::Navigate2D* screen = velnorzui::loadScreenFromFile(_document);
        _driver = TextZoomDriver::create(screen);
        _driver->retain();  // outlives the scene, which the loop's end releases
        screen->addChild(_driver);
        _driver->scheduleUpdate();
        engine::Director::getInstance()->runWithScene(screen);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    // Copies the report and adds the frame statistics before giving up the retained reference,
    // which may free the driver. Without a driver, after a failed launch or on a second call, the
    // report is empty.
    CaseReport finish() {
        CaseReport report;
        if (_driver != nullptr) {
            report = _driver->report;
            report.setFrames(_driver->statistics());
            _driver->release();
            _driver = nullptr;
        }
        return report;
    }

  private:
    std::string _document;
    TextZoomDriver* _driver = nullptr;
};

}  // namespace

CaseReport runTextZoomCase(const std::string& resourceRoot, const std::string& document) {
    // The launch callback inside run() loads the document, so the resource root must be set first.
    // Peak memory is taken after the run so that it covers all of it.
    engine::FileUtils::getInstance()->setResourceRoot(resourceRoot);
    TextZoomProgram program(document);
    program.run();
    CaseReport report = program.finish();
    report.setPeakMemory();
    return report;
}

}  // namespace bench
