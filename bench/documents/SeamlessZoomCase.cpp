/*
 * Zooms from the home screen into a feed screen with the wheel and back out again, and measures
 * the frame times and, on request, how much the picture changes where one screen replaces the
 * other. A driver outside the scenes is updated once a frame: it compares the last two frames if
 * pixels are read back, notes which scene runs, marks the frame and then advances a script of
 * phases. The script's wheel events go through SDL's queue, so their effect shows in later
 * updates. The program object holds the driver and takes its report once the loop has ended.
 */
#include "SeamlessZoomCase.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FrameStatistics.h"
#include "ProgramWindow.h"
#include "ScriptedInput.h"
#include "app/ShowcaseScene.h"
#include "app/ShowcaseUrl.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenDocuments.h"

namespace bench {

namespace {

constexpr int kWarmUpFrames = 30;
// The first feed jump's centre, and the point that zooms the first view onto its target (SDL's
// window points, from the top-left of the 960 x 640 window).
constexpr int kJumpX = 480;
constexpr int kJumpY = 448;
constexpr int kZoomX = 480;
constexpr int kZoomY = 480;
// 1.1 to the 22nd: 8.1, past the target's 5.
constexpr int kWheelSteps = 22;
// Timed, the frames from one wheel step to the next; read back, the resting frames wanted before
// the next step.
constexpr int kFramesPerWheelStep = 2;
constexpr int kRestFrames = 30;
// 20 seconds at 60 frames a second, after which the wait for the document and the settling phases
// give up.
constexpr int kLongestPhase = 1200;
// Largest difference in a colour channel that still counts as equal: 8 does, 9 does not.
constexpr int kLevels = 8;

// Passed through in this order; only the wait can skip ahead, to DONE, when the document does not
// come.
enum class Phase { WARM_UP, WAIT_FOR_DOCUMENT, WHEEL_IN, SETTLE_IN, WHEEL_OUT, SETTLE_OUT, DONE };

// The entered feed has the toolbar along the top, which the home screen has not: the canvas is
// compared below it too.
constexpr std::size_t kToolbarRows = 64;

// Over the rows from `firstRow` (rows from the top of the window, RGBA).
double shareDiffering(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                      std::size_t width, std::size_t firstRow) {
    const std::size_t start = firstRow * width * 4;
    // Pictures of different sizes, or without any row from `firstRow` on, count as wholly
    // different; this also keeps the division at the end from being by zero.
    if (a.size() != b.size() || a.size() <= start) {
        return 1.0;
    }
    std::size_t differing = 0;
    for (std::size_t index = start; index + 3 < a.size(); index += 4) {
        // Alpha is left out, and the break counts a pixel once however many of its channels
        // differ.
        for (std::size_t channel = 0; channel < 3; ++channel) {
            if (std::abs(static_cast<int>(a[index + channel]) - static_cast<int>(b[index + channel])) >
                kLevels) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>((a.size() - start) / 4);
}

// Drives the script from the scheduler, whichever screen runs, and reads the frames back.
class SeamlessZoomDriver : public engine::Node {
  public:
    static SeamlessZoomDriver* create(velnorzui::Navigate2D* home, bool readBack) {
        auto* driver = new SeamlessZoomDriver(home, readBack);
        driver->init();
        driver->autorelease();
        return driver;
    }

    void update(float /*deltaSeconds*/) override {
        engine::Director* director = engine::Director::getInstance();
        // The phases count updates, so frames must keep coming while nothing on the screen moves.
        director->getFrameDemand().requestFrame();
        const engine::Scene* running = director->getRunningScene();
        if (_readBack) {
            // The frame drawn last; the one before it is kept.
            _beforeLast.swap(_last);
            _last = director->getOpenGLView()->readPixels();
            // Another scene runs than at the last update, so the kept pair is taken as the frames
            // on either side of the change. The first update has no earlier scene to compare with.
            if (running != _lastRunning && _lastRunning != nullptr && _beforeLast.size() == _last.size()) {
                if (running != _home && _handOverShare < 0) {
                    _handOverShare = shareDiffering(_beforeLast, _last, width(), 0);
                    _handOverCanvasShare = shareDiffering(_beforeLast, _last, width(), kToolbarRows);
                    // The share of the last pair compared without a change of scene: what ordinary
                    // motion differs by, to set the hand-over's share against.
                    _motionShare = _previousPairShare;
                } else if (running == _home && _leavingShare < 0) {
                    _leavingShare = shareDiffering(_beforeLast, _last, width(), 0);
                }
            } else if (!_beforeLast.empty()) {
                _previousPairShare = shareDiffering(_beforeLast, _last, width(), 0);
            }
        }
        if (running != _home && running != nullptr) {
            _entered = true;
        } else if (_entered && running == _home) {
            // Counts only after another scene has run, as the home screen is also the one running
            // at the start.
            _left = true;
        }
        _lastRunning = running;
        // The warm-up and the wait are left out of the statistics. So is the update that enters
        // WHEEL_IN, since `advance` changes the phase after this test.
        if (_phase != Phase::WARM_UP && _phase != Phase::WAIT_FOR_DOCUMENT) {
            _statistics.markFrame(Motion::ZOOM);
        }
        advance();
    }

    CaseReport report;
    const FrameStatistics& statistics() const { return _statistics; }

  private:
    SeamlessZoomDriver(velnorzui::Navigate2D* home, bool readBack)
        : _home(home), _readBack(readBack), _statistics(static_cast<std::size_t>(4 * kLongestPhase)) {}

    static std::size_t width() {
        return static_cast<std::size_t>(
            engine::Director::getInstance()->getOpenGLView()->getDrawableSize().width);
    }

    static std::uint32_t windowId() { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }

    velnorzui::Navigate2D* runningScreen() const {
        return dynamic_cast<velnorzui::Navigate2D*>(engine::Director::getInstance()->getRunningScene());
    }

    bool atRest() const {
        const velnorzui::Navigate2D* screen = runningScreen();
        // Relative to the target, so that it means the same at any zoom: at a target scale of 5
        // the glide is over within 0.0005. False while the running scene is no `Navigate2D`.
        return screen != nullptr && std::fabs(screen->targetScale - screen->contentLayer->getScale()) <
                                        1e-4f * screen->targetScale;
    }

    void pushPointer(int x, int y) const {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }

    void advance() {
        // Counted before the switch and zeroed by `enter`, so a phase sees its first update as 1.
        ++_phaseFrame;
        _stillFrames = atRest() ? _stillFrames + 1 : 0;
        switch (_phase) {
            case Phase::WARM_UP:
                if (_phaseFrame == 2) {
                    pushPointer(kJumpX, kJumpY);
                }
                if (_phaseFrame >= kWarmUpFrames) {
                    enter(Phase::WAIT_FOR_DOCUMENT);
                }
                break;
            case Phase::WAIT_FOR_DOCUMENT:
                // The pointer was put over the jump during the warm-up; the wheel starts only once
                // the document is kept, so the wait for it is no part of the measured zoom.
                if (velnorzui::ScreenDocuments::shared().kept(velnorzui::showcaseBaseUrl() + "/r_aww.json") !=
                    nullptr) {
                    pushPointer(kZoomX, kZoomY);
                    enter(Phase::WHEEL_IN);
                } else if (_phaseFrame >= kLongestPhase) {
                    report.set("error", "no-feed-document");
                    enter(Phase::DONE);
                }
                break;
            case Phase::WHEEL_IN:
            case Phase::WHEEL_OUT: {
                // Timed: a step every other frame. Read back: each step's glide comes to rest first, so
                // that a frame pair differs by the hand-over rather than by a fast zoom.
                const bool due = _readBack ? _stillFrames >= kFramesPerWheelStep || _steps == 0
                                           : _phaseFrame % kFramesPerWheelStep == 1;
                // Timed, the 22 steps fall on phase frames 1, 3 and so on up to 43, and frame 44
                // moves on to settling.
                if (due && _steps < kWheelSteps) {
                    ScriptedInput::pushWheelAt(windowId(), _phase == Phase::WHEEL_IN ? 1 : -1, kZoomX,
                                               kZoomY);
                    ++_steps;
                    // One below zero, because the event just queued has not moved anything yet: a
                    // resting frame straight after it brings the count only to 0.
                    _stillFrames = -1;
                } else if (_steps >= kWheelSteps && (!_readBack || _stillFrames >= kFramesPerWheelStep)) {
                    _steps = 0;
                    enter(_phase == Phase::WHEEL_IN ? Phase::SETTLE_IN : Phase::SETTLE_OUT);
                }
                break;
            }
            case Phase::SETTLE_IN:
            case Phase::SETTLE_OUT:
                if (_stillFrames >= kRestFrames || _phaseFrame >= kLongestPhase) {
                    if (_phase == Phase::SETTLE_IN) {
                        report.set("entered", _entered ? 1.0 : 0.0);
                        report.set("depth_entered",
                                   static_cast<double>(engine::Director::getInstance()->getSceneStackSize()));
                    }
                    enter(_phase == Phase::SETTLE_IN ? Phase::WHEEL_OUT : Phase::DONE);
                }
                break;
            case Phase::DONE:
                // Further updates may come before the loop acts on the quit event; the flag keeps
                // to one report and one event.
                if (!_quitting) {
                    report.set("left", _left ? 1.0 : 0.0);
                    report.set("depth_left",
                               static_cast<double>(engine::Director::getInstance()->getSceneStackSize()));
                    if (_readBack) {
                        report.set("handover_share", _handOverShare);
                        report.set("handover_canvas_share", _handOverCanvasShare);
                        report.set("motion_share", _motionShare);
                        report.set("leaving_share", _leavingShare);
                    }
                    endTheLoop();
                    _quitting = true;
                }
                break;
        }
    }

    void enter(Phase phase) {
        _phase = phase;
        _phaseFrame = 0;
        _stillFrames = 0;
    }

    // Only compared with the running scene, never dereferenced.
    velnorzui::Navigate2D* _home;
    bool _readBack;
    FrameStatistics _statistics;
    Phase _phase = Phase::WARM_UP;
    int _phaseFrame = 0;
    int _stillFrames = 0;
    int _steps = 0;
    bool _entered = false;
    bool _left = false;
    bool _quitting = false;
    const engine::Scene* _lastRunning = nullptr;
    std::vector<unsigned char> _last;
    std::vector<unsigned char> _beforeLast;
    // The shares stay -1 until there is a pair to measure, and only the first change of scene in
    // each direction is kept.
    double _handOverShare = -1.0;
    double _handOverCanvasShare = -1.0;
    double _motionShare = -1.0;
    double _leavingShare = -1.0;
    double _previousPairShare = -1.0;
};

class SeamlessZoomProgram : public engine::Application {
  public:
    explicit SeamlessZoomProgram(bool readBack) : _readBack(readBack) {}

    bool applicationDidFinishLaunching() override {
        if (!openProgramWindow()) {
            return false;
        }
        velnorzui::Navigate2D* home = velnorzui::createShowcaseScene();
        if (home == nullptr) {
            return false;
        }
        // The driver belongs to no screen: it runs while the feed covers the home screen too.
        _driver = SeamlessZoomDriver::create(home, _readBack);
        _driver->retain();
        // No scene enters the driver, so it is entered by hand, and `finish` exits it the same way
        // before letting it go.
        _driver->onEnter();
        _driver->scheduleUpdateWithPriority(1);
        engine::Director::getInstance()->runWithScene(home);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    CaseReport finish() {
        CaseReport report;
        if (_driver != nullptr) {
            report = _driver->report;
            report.setFrames(_driver->statistics());
            _driver->onExit();
            _driver->release();
            _driver = nullptr;
        }
        return report;
    }

  private:
    bool _readBack;
    SeamlessZoomDriver* _driver = nullptr;
};

}  // namespace

// With `readBack` the pixels are fetched inside each update, so the frame intervals include that
// work and do not compare with those of a timed run.
CaseReport runSeamlessZoomCase(const std::string& resourceRoot, bool readBack) {
    engine::FileUtils::getInstance()->setResourceRoot(resourceRoot);
    SeamlessZoomProgram program(readBack);
    program.run();
    CaseReport report = program.finish();
    report.setPeakMemory();
    return report;
}

}  // namespace bench
