#include "ProgramCase.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <tuple>

#include "FrameStatistics.h"
#include "GLCallCounter.h"
#include "ProgramWindow.h"
#include "ScriptedInput.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Node.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenLoader.h"
#include "widgets/Pyramid.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Frames the program draws before the script starts: the first pictures and glyphs settle.
constexpr int kWarmUpFrames = 30;

// A node in the measured scene whose update runs once per frame, before the scene is drawn: it
// marks the frame, feeds the script's input for the next frame and ends the program when the
// script is done.
class FrameDriver : public engine::Node {
  public:
    static FrameDriver* create(velnorzui::Navigate2D* screen, int passes, Clock::time_point sceneStart) {
        auto* driver = new FrameDriver(screen, passes, sceneStart);
        driver->init();
        driver->autorelease();
        return driver;
    }

    void update(float /*deltaSeconds*/) override {
        // The script counts frames, warm-up and rests included: the loop may not rest meanwhile.
        engine::Director::getInstance()->getFrameDemand().requestFrame();
        ++_updates;
        if (_updates == 2) {  // the first frame has been drawn
            _firstFrameMilliseconds = millisecondsSince(_sceneStart);
        }
        if (_updates <= kWarmUpFrames) {
            // Opening the screen: its first frames, while its text and pictures come in.
            const Clock::time_point now = Clock::now();
            if (_updates > 1) {
                const double interval =
                    std::chrono::duration<double, std::milli>(now - _lastOpeningUpdate).count();
                _longestOpeningFrame = std::max(_longestOpeningFrame, interval);
                _openingFramesOver33 += interval > 33.0 ? 1 : 0;
            }
            _lastOpeningUpdate = now;
            return;
        }
        if (_script == nullptr) {
            startCountingGLCalls();
            _script = std::make_unique<ScriptedInput>(SDL_GetWindowID(SDL_GL_GetCurrentWindow()), _passes);
        }
        _statistics.markFrame(motionOfThisFrame());
        followTheView();
        if (!_script->pushNextFrame() && !_quitting) {
            endTheLoop();
            _quitting = true;
        }
    }

    const FrameStatistics& statistics() const { return _statistics; }
    double firstFrameMilliseconds() const { return _firstFrameMilliseconds; }
    // The longest frame interval while the screen opened (its first frames), and how many were
    // over 33 ms.
    double longestOpeningFrame() const { return _longestOpeningFrame; }
    int openingFramesOver33() const { return _openingFramesOver33; }
    // How far the script moved the view: the largest zoom over the initial one, and the largest
    // distance of the view's corner from where it started, in window points at the initial zoom.
    double largestZoom() const { return _largestZoom; }
    double largestPan() const { return _largestPan; }

  private:
    FrameDriver(velnorzui::Navigate2D* screen, int passes, Clock::time_point sceneStart)
        : _screen(screen),
          _passes(passes),
          _sceneStart(sceneStart),
          _statistics(static_cast<std::size_t>(ScriptedInput::kFramesPerPass * passes + 16)) {}

    // The script's motion, but a resting script's frame in which the view still moved settles.
    Motion motionOfThisFrame() {
        const engine::Rect view = _screen->getViewRect();
        const bool viewMoved = view != _lastView;
        _lastView = view;
        const Motion motion = _script->motion();
        return motion == Motion::REST && viewMoved ? Motion::SETTLING : motion;
    }

    void followTheView() {
        const engine::Rect view = _screen->getViewRect();
        if (_initialView.size.width <= 0) {
            _initialView = view;
        }
        if (view.size.width > 0) {
            _largestZoom = std::max(_largestZoom, double(_initialView.size.width / view.size.width));
        }
        const double scale = 960.0 / double(_initialView.size.width);
        _largestPan = std::max(_largestPan, scale * double(view.origin.distance(_initialView.origin)));
    }

    velnorzui::Navigate2D* _screen;  // the parent
    engine::Rect _initialView;
    engine::Rect _lastView;
    double _largestZoom = 1.0;
    double _largestPan = 0.0;
    int _passes;
    Clock::time_point _sceneStart;
    FrameStatistics _statistics;
    std::unique_ptr<ScriptedInput> _script;
    int _updates = 0;
    double _firstFrameMilliseconds = 0.0;
    Clock::time_point _lastOpeningUpdate;
    double _longestOpeningFrame = 0.0;
    int _openingFramesOver33 = 0;
    bool _quitting = false;
};

// What the pyramids of the screen read, against what they showed: every tile asked for (each is
// read from a file; asked for again, read again) and every distinct tile that arrived while
// wanted, with the bytes of their files.
class PyramidTiles {
  public:
    void watch(velnorzui::Navigate2D* screen) {
        for (velnorzui::ZUINode* widget : screen->registeredWidgets) {
            auto* pyramid = dynamic_cast<velnorzui::widgets::Pyramid*>(widget);
            // A local pyramid has read its description as it was built.
            if (pyramid != nullptr && pyramid->description() != nullptr) {
                _descriptions.push_back(*pyramid->description());
                const std::size_t index = _descriptions.size() - 1;
                pyramid->setTileObserver([this, index](std::size_t level, int column, int row, bool arrived) {
                    if (arrived) {
                        _shown.insert(Tile{index, level, column, row});
                    } else {
                        _fetched.push_back(Tile{index, level, column, row});
                    }
                });
            }
        }
    }

    void report(const std::string& resourceRoot, CaseReport& report) const {
        if (_descriptions.empty()) {
            return;
        }
        // The first tiles were asked for while the screen was built, before the watch began: each
        // tile shown that was not asked for since was read then, once.
        std::vector<Tile> fetched = _fetched;
        const std::set<Tile> askedSince(_fetched.begin(), _fetched.end());
        for (const Tile& tile : _shown) {
            if (askedSince.count(tile) == 0) {
                fetched.push_back(tile);
            }
        }
        report.set("tiles_fetched", static_cast<double>(fetched.size()));
        report.set("tiles_shown", static_cast<double>(_shown.size()));
        report.set("bytes_fetched", bytesOf(fetched, resourceRoot));
        report.set("bytes_shown", bytesOf(std::vector<Tile>(_shown.begin(), _shown.end()), resourceRoot));
    }

  private:
    using Tile = std::tuple<std::size_t, std::size_t, int, int>;

    double bytesOf(const std::vector<Tile>& tiles, const std::string& resourceRoot) const {
        double bytes = 0.0;
        for (const auto& [index, level, column, row] : tiles) {
            std::error_code error;
            const auto size = std::filesystem::file_size(
                resourceRoot + "/" + _descriptions[index].tileLocation(level, column, row), error);
            bytes += error ? 0.0 : static_cast<double>(size);
        }
        return bytes;
    }

    // Copied: the widgets go with the scene before the figures are taken.
    std::vector<velnorzui::widgets::PyramidDescription> _descriptions;
    // Every request, a tile asked for again once let go counting again.
    std::vector<Tile> _fetched;
    std::set<Tile> _shown;
};

class ProgramUnderTest : public engine::Application {
  public:
    ProgramUnderTest(std::string resourceRoot, std::string document, int passes)
        : _resourceRoot(std::move(resourceRoot)), _document(std::move(document)), _passes(passes) {}

    bool applicationDidFinishLaunching() override {
        if (!openProgramWindow()) {
            return false;
        }

        const double residentBefore = residentMegabytes();
        const Clock::time_point buildStart = Clock::now();
        velnorzui::Navigate2D* screen = velnorzui::loadScreenFromFile(_document);
        report.set("build_ms", millisecondsSince(buildStart));
        report.set("build_mib", residentMegabytes() - residentBefore);
        report.set("widgets", static_cast<double>(screen->registeredWidgets.size()));
        _pyramidTiles.watch(screen);

        _driver = FrameDriver::create(screen, _passes, Clock::now());
        _driver->retain();  // outlives the scene, which the loop's end releases
        screen->addChild(_driver);
        _driver->scheduleUpdate();
        engine::Director::getInstance()->runWithScene(screen);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    // Read once `run` has returned (the director still holds the scene and the driver).
    void finish() {
        if (_driver != nullptr) {
            report.set("first_frame_ms", _driver->firstFrameMilliseconds());
            report.set("open_max_ms", _driver->longestOpeningFrame());
            report.set("open_over33", static_cast<double>(_driver->openingFramesOver33()));
            report.setFrames(_driver->statistics());
            report.set("zoom_max", _driver->largestZoom());
            report.set("pan_max", _driver->largestPan());
            _pyramidTiles.report(_resourceRoot, report);
            _driver->release();
            _driver = nullptr;
        }
    }

    CaseReport report;

  private:
    std::string _resourceRoot;
    std::string _document;
    int _passes;
    FrameDriver* _driver = nullptr;
    PyramidTiles _pyramidTiles;
};

}  // namespace

CaseReport runProgramCase(const std::string& resourceRoot, const std::string& document, int passes) {
    engine::FileUtils::getInstance()->setResourceRoot(resourceRoot);
    ProgramUnderTest program(resourceRoot, document, passes);
    program.run();
    program.finish();
    program.report.setPeakMemory();
    return program.report;
}

}  // namespace bench
