/*
 * Drives the real program in its window through a feed's jumps with scripted mouse input, and
 * reports how many were entered and left and how much texture memory that took. A driver node,
 * updated once a frame, works as a state machine: it waits for the feed, then for each jump points
 * at it, waits for its document, wheels in until another screen runs, and wheels out until the
 * feed is back. It learns of progress only by looking at the running scene, the kept documents and
 * the request log. An empty feed address instead runs a bare screen for a fixed number of frames.
 * In both cases the loop must have ended before finish() collects the report and releases the
 * node.
 */
#include "FeedJumpsCase.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "ProgramWindow.h"
#include "ScriptedInput.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "navigation/SeamlessZoom.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenDocuments.h"
#include "widgets/Jump.h"

namespace bench {

namespace {

using velnorzui::Navigate2D;
using velnorzui::widgets::Jump;

constexpr std::size_t kJumps = 20;
// One wheel step every second frame, so the 120 steps allowed on the way in take about 240 frames.
constexpr int kFramesPerWheelStep = 2;
constexpr int kMostWheelSteps = 120;
constexpr int kRestFrames = 20;
// Counted in frames, like the other waits: 30 seconds if the loop runs at 60 frames a second.
constexpr int kLongestWait = 1800;
constexpr int kEmptyScreenFrames = 180;
constexpr const char* kEmptyDocument =
    R"({"background_color": {"r": 24, "g": 24, "b": 30}, "viewport": {"x": 0, "y": 0, "width": 960, "height": 640}})";

// Counts newlines, so a last line still being written is left out, and a file that cannot be
// opened counts as 0.
std::size_t linesIn(const std::string& file) {
    std::ifstream in(file);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Null when no scene runs or when the running one is not a Navigate2D; callers have to check.
Navigate2D* runningScreen() {
    return dynamic_cast<Navigate2D*>(engine::Director::getInstance()->getRunningScene());
}

// The tolerance grows with the scale: at a target scale of 4 the layer may be off by just under
// 0.0004. Only the scale and the glide back are checked, not the target position.
bool atRest(const Navigate2D* screen) {
    return screen != nullptr &&
           std::fabs(screen->targetScale - screen->contentLayer->getScale()) < 1e-4f * screen->targetScale &&
           !screen->isGlidingBack();
}

// Each texture of a visible sprite that meets the window, once.
void addTexturesShown(const engine::Node* node, const engine::Rect& window,
                      std::unordered_set<const engine::Texture2D*>& shown) {
    // A hidden node ends the walk for its whole subtree. A sprite that is transparent or outside
    // the window is merely not counted, and its children are still visited.
    if (!node->isVisible()) {
        return;
    }
    if (const auto* sprite = dynamic_cast<const engine::Sprite*>(node)) {
        const engine::Size size = sprite->getContentSize();
        const engine::Rect bounds =
            sprite->getNodeToWorldTransform().applyToRect(engine::Rect(0, 0, size.width, size.height));
        if (sprite->getTexture() != nullptr && sprite->getOpacity() > 0 && bounds.intersectsRect(window)) {
            shown.insert(sprite->getTexture());
        }
    }
    for (const engine::Node* child : node->getChildren()) {
        addTexturesShown(child, window, shown);
    }
}

// The pictures of a jump's preview are gathered from the preview's own content layer, and only
// while it is previewing with some opacity. One set serves both walks, so a texture used by the
// screen and by a preview adds its bytes once.
std::size_t textureBytesShown(const Navigate2D* screen) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Rect window(0, 0, visible.width, visible.height);
    std::unordered_set<const engine::Texture2D*> shown;
    addTexturesShown(screen, window, shown);
    for (const velnorzui::ZUINode* widget : screen->registeredWidgets) {
        const auto* jump = dynamic_cast<const Jump*>(widget);
        if (jump != nullptr && jump->preview() != nullptr &&
            jump->preview()->state() == velnorzui::JumpPreview::State::Previewing &&
            jump->preview()->opacity() > 0) {
            addTexturesShown(jump->preview()->child()->contentLayer, window, shown);
        }
    }
    std::size_t bytes = 0;
    for (const engine::Texture2D* texture : shown) {
        bytes += texture->getByteSize();
    }
    return bytes;
}

// OPEN_FEED runs once, HOVER to SETTLE_OUT repeat for each jump, and DONE ends the run, also after
// a failure. The order matters to readers of the report: last_phase holds the enumerator's number,
// so 3 means WHEEL_IN.
enum class Phase { OPEN_FEED, HOVER, WAIT_FOR_DOCUMENT, WHEEL_IN, SETTLE_IN, WHEEL_OUT, SETTLE_OUT, DONE };

class FeedJumpsDriver : public engine::Node {
  public:
    // The node is returned autoreleased, so a caller that keeps it past the current frame must
    // retain it.
    static FeedJumpsDriver* create(std::string feedUrl, std::string requestLog) {
        auto* driver = new FeedJumpsDriver(std::move(feedUrl), std::move(requestLog));
        driver->init();
        driver->autorelease();
        return driver;
    }

    void update(float /*deltaSeconds*/) override {
        engine::Director* director = engine::Director::getInstance();
        // The phases count frames, so frames have to keep coming even while nothing on the screen
        // moves.
        director->getFrameDemand().requestFrame();
        // The memory in use is sampled before advance() acts, and only the highest values are
        // kept.
        if (Navigate2D* running = runningScreen()) {
            _mostTexturesShown = std::max(_mostTexturesShown, textureBytesShown(running));
        }
        _mostCachedBytes = std::max(_mostCachedBytes, director->getTextureCache()->getCachedBytes());
        advance();
    }

    CaseReport report;

  private:
    FeedJumpsDriver(std::string feedUrl, std::string requestLog)
        : _feedUrl(std::move(feedUrl)), _requestLog(std::move(requestLog)) {}

    // Takes the window of the current GL context, so it must be called on the thread that holds
    // it.
    static std::uint32_t windowId() { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }

    // SDL's window points, from the top-left.
    static void pushPointer(const engine::Vec2& point) {
        // The engine's y runs up from the bottom and SDL's down from the top: in a window 640
        // high, y 600 becomes 40.
        const float height = engine::Director::getInstance()->getVisibleSize().height;
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId();
        event.motion.x = static_cast<int>(std::lround(point.x));
        event.motion.y = static_cast<int>(std::lround(height - point.y));
        SDL_PushEvent(&event);
    }

    // Positive steps zoom in and negative ones out, both about the point that HOVER stored.
    void wheel(int steps) const {
        const float height = engine::Director::getInstance()->getVisibleSize().height;
        ScriptedInput::pushWheelAt(windowId(), steps, static_cast<int>(std::lround(_zoomPoint.x)),
                                   static_cast<int>(std::lround(height - _zoomPoint.y)));
    }

    // The target's centre on the window: zooming about it carries the view into the target.
    engine::Vec2 pointOnto(const engine::Rect& target) const {
        // With a view starting at x 100 and 400 wide, a target centred on 300 lies halfway across,
        // at 480 in a window 960 wide. The result depends on the view at the time of the call, so
        // take it before zooming starts.
        const engine::Size window = engine::Director::getInstance()->getVisibleSize();
        const engine::Rect view = _feed->shownViewRect();
        return {(target.getMidX() - view.origin.x) / view.size.width * window.width,
                (target.getMidY() - view.origin.y) / view.size.height * window.height};
    }

    void collectJumps() {
        for (velnorzui::ZUINode* widget : _feed->registeredWidgets) {
            auto* jump = dynamic_cast<Jump*>(widget);
            // Later phases rely on these checks: WAIT_FOR_DOCUMENT looks the target document up by
            // name, and HOVER reads the normal sprite's box. Jumps that lead back to the feed
            // itself are left out.
            if (jump != nullptr && jump->_screenCreator && !jump->targetDocument().empty() &&
                jump->targetDocument() != _feedUrl && jump->normalSprite() != nullptr) {
                _jumps.push_back(jump);
            }
        }
        if (_jumps.size() > kJumps) {
            _jumps.resize(kJumps);
        }
    }

    // The index counts from 0, so "not-entered-at-jump-3" is the fourth jump. The next frame's
    // DONE step still writes the closing fields and ends the loop.
    void fail(const std::string& error) {
        report.set("error", error);
        // What went wrong, for the process that reports, which sees the exit status as the error.
        report.set("failure", error + "-at-jump-" + std::to_string(_current));
        enter(Phase::DONE);
    }

    void advance() {
        // Raised before the switch, so a phase sees 1 on its first frame. One phase is handled per
        // frame; a change made by enter() takes effect on the next.
        ++_phaseFrame;
        Navigate2D* running = runningScreen();
        report.set("last_phase", static_cast<double>(_phase));
        report.set("last_jump", static_cast<double>(_current));
        report.set("last_depth", static_cast<double>(engine::Director::getInstance()->getSceneStackSize()));
        report.set("last_running_is_feed", running == _feed ? 1.0 : 0.0);
        // Kept up to date: a run that ends early still tells how far it came.
        report.set("entered", static_cast<double>(_entered));
        report.set("left", static_cast<double>(_left));
        report.set("textures_shown_bytes", static_cast<double>(_mostTexturesShown));
        report.set("textures_cached_bytes", static_cast<double>(_mostCachedBytes));
        switch (_phase) {
            case Phase::OPEN_FEED:
                if (running != nullptr && running->screenPath == _feedUrl && atRest(running)) {
                    // The jumps are collected only after 60 frames with the feed at rest. Until
                    // then _feed is null and _jumps is empty, so no later phase may come first.
                    if (++_stillFrames >= 60) {
                        _feed = running;
                        collectJumps();
                        report.set("jumps", static_cast<double>(_jumps.size()));
                        _jumps.empty() ? fail("no-jumps") : enter(Phase::HOVER);
                    }
                } else if (_phaseFrame >= kLongestWait) {
                    fail("no-feed");
                }
                break;
            case Phase::HOVER: {
                // These frames pass before any position is read, because the view has just been
                // set back when coming from an earlier jump.
                if (_phaseFrame < kRestFrames) {
                    break;
                }
                Jump* jump = _jumps[_current];
                const engine::Rect picture =
                    jump->getNodeToWorldTransform().applyToRect(jump->normalSprite()->getBoundingBox());
                pushPointer(engine::Vec2(picture.getMidX(), picture.getMidY()));
                // Worked out once per jump and used for wheeling in and out alike, since the
                // feed's view changes as soon as the zoom begins.
                _zoomPoint = pointOnto(jump->_targetView);
                // The pointer event is still waiting in SDL's queue here, so requests caused by
                // this hover come after this count.
                _previewFrom = linesIn(_requestLog);
                enter(Phase::WAIT_FOR_DOCUMENT);
                break;
            }
            // Wheeling starts only once the target's document is kept, so the zoom does not have
            // to wait for the download.
            case Phase::WAIT_FOR_DOCUMENT:
                if (velnorzui::ScreenDocuments::shared().kept(_jumps[_current]->targetDocument()) !=
                    nullptr) {
                    enter(Phase::WHEEL_IN);
                } else if (_phaseFrame >= kLongestWait) {
                    fail("no-document");
                }
                break;
            case Phase::WHEEL_IN:
                // A different Navigate2D as the running scene is the sign that the jump was
                // entered.
                if (running != _feed && running != nullptr) {
                    _previewLines += (_previewLines.empty() ? "" : ",") + std::to_string(_previewFrom) + "-" +
                                     std::to_string(linesIn(_requestLog));
                    ++_entered;
                    enter(Phase::SETTLE_IN);
                } else if (_steps >= kMostWheelSteps) {
                    fail("not-entered");
                } else if (_phaseFrame % kFramesPerWheelStep == 0) {
                    wheel(1);
                    ++_steps;
                }
                break;
            case Phase::SETTLE_IN:
                if (_phaseFrame >= kRestFrames) {
                    enter(Phase::WHEEL_OUT);
                }
                break;
            case Phase::WHEEL_OUT:
                // At least as many steps go out as went in, even if the feed is back sooner: after
                // 35 steps in, 35 are pushed out. If the feed is not running by then, more follow,
                // up to 240.
                if (_outSteps >= _steps && running == _feed) {
                    ++_left;
                    enter(Phase::SETTLE_OUT);
                } else if (_outSteps >= 2 * kMostWheelSteps) {
                    fail("not-left");
                } else if (_phaseFrame % kFramesPerWheelStep == 0) {
                    wheel(-1);
                    ++_outSteps;
                }
                break;
            case Phase::SETTLE_OUT:
                // Unlike the other long waits, running out of time here is no failure; the run
                // moves on to the next jump.
                if ((atRest(running) && _phaseFrame >= kRestFrames) || _phaseFrame >= kLongestWait) {
                    // enter() clears only the frame counters, so the wheel steps are reset here
                    // for the next jump.
                    _steps = 0;
                    _outSteps = 0;
                    if (++_current >= _jumps.size()) {
                        enter(Phase::DONE);
                    } else {
                        // As the toolbar's home does: the next jump starts from the feed's first view.
                        _feed->setViewRect(_feed->initialViewRect);
                        enter(Phase::HOVER);
                    }
                }
                break;
            case Phase::DONE:
                // The loop may call update again after it was asked to end; the flag makes the
                // closing fields and the request happen once.
                if (!_quitting) {
                    report.set("entered", static_cast<double>(_entered));
                    report.set("left", static_cast<double>(_left));
                    report.set("textures_shown_bytes", static_cast<double>(_mostTexturesShown));
                    report.set("textures_cached_bytes", static_cast<double>(_mostCachedBytes));
                    // "none" tells a run that entered no jump from a report that lacks the field,
                    // since text() returns an empty string for the latter.
                    report.set("preview_lines", _previewLines.empty() ? std::string("none") : _previewLines);
                    report.set("end_rss_mib", residentMegabytes());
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

    std::string _feedUrl;
    std::string _requestLog;
    // Not owned, and neither are the jumps below: both stay usable because the feed remains on the
    // scene stack under the screens entered from it.
    Navigate2D* _feed = nullptr;
    std::vector<Jump*> _jumps;
    std::size_t _current = 0;
    Phase _phase = Phase::OPEN_FEED;
    int _phaseFrame = 0;
    int _stillFrames = 0;
    int _steps = 0;
    int _outSteps = 0;
    int _entered = 0;
    int _left = 0;
    bool _quitting = false;
    engine::Vec2 _zoomPoint;
    std::size_t _previewFrom = 0;
    std::string _previewLines;
    std::size_t _mostTexturesShown = 0;
    std::size_t _mostCachedBytes = 0;
};

// Ends the empty screen's run after a few seconds of frames.
class FrameCounter : public engine::Node {
  public:
    static FrameCounter* create() {
        auto* counter = new FrameCounter();
        counter->init();
        counter->autorelease();
        return counter;
    }
    void update(float /*deltaSeconds*/) override {
        engine::Director::getInstance()->getFrameDemand().requestFrame();
        // Equality, not "at least", so the end is requested just once even if more frames follow.
        if (++_frames == kEmptyScreenFrames) {
            endTheLoop();
        }
    }

  private:
    int _frames = 0;
};

// Owns the driver or the counter, whichever the feed address selects. Neither is a child of a
// scene, so changing screens leaves them running; in return onEnter, onExit, retain and release
// are called by hand.
class FeedJumpsProgram : public engine::Application {
  public:
    FeedJumpsProgram(std::string feedUrl, std::string requestLog)
        : _feedUrl(std::move(feedUrl)), _requestLog(std::move(requestLog)) {}

    bool applicationDidFinishLaunching() override {
        if (!openProgramWindow()) {
            return false;
        }
        // The start screen, under the feed it opens, as the program named a feed on its command line.
        Navigate2D* start = velnorzui::buildScreen(kEmptyDocument, false);
        engine::Director::getInstance()->runWithScene(start);
        if (_feedUrl.empty()) {
            _counter = FrameCounter::create();
            _counter->retain();
            _counter->onEnter();
            _counter->scheduleUpdateWithPriority(1);
            return true;
        }
        _driver = FeedJumpsDriver::create(_feedUrl, _requestLog);
        _driver->retain();
        _driver->onEnter();
        _driver->scheduleUpdateWithPriority(1);
        // The feed is pushed when its document arrives, and the driver recognises it by its path.
        // If it never comes, the driver gives up with "no-feed".
        velnorzui::fetchScreen(_feedUrl,
                               [](Navigate2D* feed) { engine::Director::getInstance()->pushScene(feed); });
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    // Call after run() has returned. The report is copied before the release, which may destroy
    // the driver; without a driver an empty report is returned.
    CaseReport finish() {
        CaseReport report;
        if (_counter != nullptr) {
            _counter->onExit();
            _counter->release();
            _counter = nullptr;
        }
        if (_driver != nullptr) {
            report = _driver->report;
            _driver->onExit();
            _driver->release();
            _driver = nullptr;
        }
        return report;
    }

  private:
    std::string _feedUrl;
    std::string _requestLog;
    FeedJumpsDriver* _driver = nullptr;
    FrameCounter* _counter = nullptr;
};

}  // namespace

// The resource root is set before the program starts loading. The peak covers the whole process,
// including anything run in it earlier.
CaseReport runFeedJumpsCase(const std::string& resourceRoot, const std::string& feedUrl,
                            const std::string& requestLog) {
    engine::FileUtils::getInstance()->setResourceRoot(resourceRoot);
    FeedJumpsProgram program(feedUrl, requestLog);
    program.run();
    CaseReport report = program.finish();
    report.setPeakMemory();
    return report;
}

CaseReport runEmptyScreenCase(const std::string& resourceRoot) {
    engine::FileUtils::getInstance()->setResourceRoot(resourceRoot);
    FeedJumpsProgram program("", "");
    program.run();
    CaseReport report = program.finish();
    // The counter reports nothing itself, so memory is read here, after the loop; the feed's
    // driver reads it just before ending the loop.
    report.set("end_rss_mib", residentMegabytes());
    report.setPeakMemory();
    return report;
}

}  // namespace bench
