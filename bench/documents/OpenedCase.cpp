/*
 * Measures what opening a screen document costs a running program. The application shows the home
 * screen and hands a parentless node to the scheduler. That node counts updates, builds and pushes
 * the document's screen at update 60, then records the time between updates until it queues the
 * quit event 90 updates later. The figures are read from the node after the loop has returned, so
 * the node and the opened screen are each held by a reference of their own until then.
 */
#include "OpenedCase.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ProgramWindow.h"
#include "app/ShowcaseScene.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenLoader.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Frames on the home screen before the document opens: its pictures and glyphs settle.
constexpr int kHomeFrames = 60;
// Frames measured from the one that opens the document.
constexpr int kOpenedFrames = 90;

// Searches the tree depth first and stops at the first sprite whose texture is still arriving; a
// sprite without a texture counts as not arriving. `node` itself must not be null.
bool anySpriteArriving(const engine::Node* node) {
    const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    if (sprite != nullptr && sprite->getTexture() != nullptr && sprite->getTexture()->isArriving()) {
        return true;
    }
    for (const engine::Node* child : node->getChildren()) {
        if (anySpriteArriving(child)) {
            return true;
        }
    }
    return false;
}

// Updated by the scheduler every frame whichever scene runs (it belongs to none): marks the frame,
// opens the document once the home screen has settled and ends the program when enough frames
// have followed.
class OpeningDriver : public engine::Node {
  public:
    static OpeningDriver* create(std::string document) {
        auto* driver = new OpeningDriver(std::move(document));
        driver->init();
        driver->autorelease();
        return driver;
    }

    void update(float /*deltaSeconds*/) override {
        engine::Director::getInstance()->getFrameDemand().requestFrame();
        const Clock::time_point now = Clock::now();
        ++_updates;
        // Nothing is recorded in the update that opens the document, as `_opened` is still null
        // here; the first interval is taken one update later, as frame 1.
        if (_opened != nullptr) {
            const double interval = millisecondsBetween(_lastUpdate, now);
            if (interval > _longest) {
                _longest = interval;
                _longestFrame = _updates - _openedAt;
            }
            // A frame at 60 per second takes about 16.7 ms, so an interval over 33 ms is about two
            // frames long.
            _over33 += interval > 33.0 ? 1 : 0;
            _intervals.push_back(interval);
            // Set once, at the first update that finds no arriving texture; the tree is not
            // searched again after that. It stays -1 if no such update comes.
            if (_picturesWholeAfter < 0 && !anySpriteArriving(_opened)) {
                _picturesWholeAfter = _updates - _openedAt;
            }
        }
        // Stored before `open` runs, so the whole build falls into the next interval: a build of
        // 50 ms makes frame 1 at least 50 ms long.
        _lastUpdate = now;
        if (_updates == kHomeFrames) {
            open();
        } else if (_opened != nullptr && _updates == _openedAt + kOpenedFrames && !_quitting) {
            // Update 60 opens, so update 150 asks the loop to end, with the 90 intervals of
            // updates 61 to 150 recorded.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            _quitting = true;
        }
    }

    void report(CaseReport& report) const {
        if (_opened == nullptr) {
            report.set("error", "not-opened");
            return;
        }
        report.set("build_ms", _buildMilliseconds);
        report.set("widgets", static_cast<double>(_opened->registeredWidgets.size()));
        report.set("open_max_ms", _longest);
        report.set("open_max_frame", static_cast<double>(_longestFrame));
        report.set("open_over33", static_cast<double>(_over33));
        std::vector<double> sorted = _intervals;
        std::sort(sorted.begin(), sorted.end());
        if (!sorted.empty()) {
            report.set("open_p50_ms", sorted[sorted.size() / 2]);
            // With 90 intervals the median is at index 45 and this one at 90 * 99 / 100 = 89, the
            // last, so it equals the longest.
            report.set("open_p99_ms", sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)]);
        }
        report.set("pictures_whole_frames", static_cast<double>(_picturesWholeAfter));
    }

    ~OpeningDriver() override {
        if (_opened != nullptr) {
            _opened->release();
        }
    }

  private:
    explicit OpeningDriver(std::string document) : _document(std::move(document)) {}

    void open() {
        const Clock::time_point start = Clock::now();
        velnorzui::Navigate2D* screen = velnorzui::loadScreenFromFile(_document);
        _buildMilliseconds = millisecondsBetween(start, Clock::now());
        if (screen == nullptr) {
            return;
        }
        _opened = screen;
        // Keeps the screen alive for `report`, which reads its widgets after the loop; the
        // destructor gives the reference back.
        _opened->retain();
        _openedAt = _updates;
        engine::Director::getInstance()->pushScene(screen);
    }

    std::string _document;
    velnorzui::Navigate2D* _opened = nullptr;
    int _updates = 0;
    int _openedAt = 0;
    int _picturesWholeAfter = -1;
    Clock::time_point _lastUpdate;
    double _buildMilliseconds = 0.0;
    double _longest = 0.0;
    int _longestFrame = 0;
    int _over33 = 0;
    std::vector<double> _intervals;
    bool _quitting = false;
};

class ProgramOnItsHomeScreen : public engine::Application {
  public:
    explicit ProgramOnItsHomeScreen(std::string document) : _document(std::move(document)) {}
    ~ProgramOnItsHomeScreen() override {
        if (_driver != nullptr) {
            _driver->release();
        }
    }

    bool applicationDidFinishLaunching() override {
        if (!openProgramWindow()) {
            return false;
        }
        velnorzui::Navigate2D* home = velnorzui::createShowcaseScene();
        if (home == nullptr) {
            return false;
        }
        _driver = OpeningDriver::create(_document);
        // `create` returns an autoreleased node and no scene holds it, so this reference keeps it
        // alive until the destructor.
        _driver->retain();
        engine::Director* director = engine::Director::getInstance();
        director->getScheduler()->scheduleUpdate(_driver, 0, false);
        director->runWithScene(home);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    void finish(CaseReport& report) {
        // Launching stopped before the driver was made, either without a window or without a home
        // scene.
        if (_driver == nullptr) {
            report.set("error", "no-window");
            return;
        }
        _driver->report(report);
        engine::Director* director = engine::Director::peekInstance();
        if (director != nullptr) {
            // Taken off the scheduler before the destructor releases the driver, so that no update
            // stays booked for a node that is gone.
            director->getScheduler()->unscheduleUpdate(_driver);
        }
    }

  private:
    std::string _document;
    OpeningDriver* _driver = nullptr;
};

}  // namespace

CaseReport runOpenedCase(const std::string& resourceRoot, const std::string& document) {
    engine::FileUtils::getInstance()->setResourceRoot(resourceRoot);
    CaseReport report;
    ProgramOnItsHomeScreen program(document);
    program.run();
    program.finish(report);
    report.setPeakMemory();
    return report;
}

}  // namespace bench
