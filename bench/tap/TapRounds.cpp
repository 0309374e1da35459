#include "TapRounds.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Node.h"
#include "navigation/Navigate2D.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenDocuments.h"
#include "widgets/Jump.h"

namespace tap_bench {

namespace {

using Clock = std::chrono::steady_clock;
using engine::Director;
using velnorzui::Navigate2D;
using velnorzui::widgets::Jump;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Frames the home screen draws before the first round: its pictures and caption settle.
constexpr int kWarmUpFrames = 30;
// Frames at rest between one tap and the next.
constexpr int kQuietFrames = 10;
// Frames the opened screen shows before the round goes back to the home screen.
constexpr int kShownFrames = 3;
// A step that takes longer than this has failed (the server did not answer, say).
constexpr std::chrono::seconds kStepLimit(30);

// Added to a screen as it is pushed: records when the screen's first frame is drawn, then goes
// back to the screen underneath a few frames later.
class ShownProbe : public engine::Node {
  public:
    static ShownProbe* create(std::function<void(Clock::time_point)> onFirstDraw) {
        auto* probe = new ShownProbe(std::move(onFirstDraw));
        probe->init();
        probe->autorelease();
        probe->scheduleUpdate();
        return probe;
    }

    engine::Rect getDrawBounds() const override { return engine::Rect(0, 0, 1, 1); }

    void draw(engine::Renderer& /*renderer*/, const engine::AffineTransform& /*nodeToWorld*/) override {
        if (_onFirstDraw) {
            _onFirstDraw(Clock::now());
            _onFirstDraw = nullptr;
        }
    }

    void update(float /*deltaSeconds*/) override {
        Director* director = Director::getInstance();
        director->getFrameDemand().requestFrame();
        if (!_onFirstDraw && ++_framesShown == kShownFrames) {
            director->popScene();
        }
    }

  private:
    explicit ShownProbe(std::function<void(Clock::time_point)> onFirstDraw)
        : _onFirstDraw(std::move(onFirstDraw)) {}

    std::function<void(Clock::time_point)> _onFirstDraw;
    int _framesShown = 0;
};

// Lives on the home screen and runs the rounds from its frame updates: taps, waits for what each
// tap brings, and goes on once the home screen is at rest again. It asks for frames only while it
// waits for frames of its own; while a tap is under way the program runs as it would.
class RoundDriver : public engine::Node {
  public:
    static RoundDriver* create(Navigate2D* home, Jump* jump, int rounds, Figures& figures) {
        auto* driver = new RoundDriver(home, jump, rounds, figures);
        driver->init();
        driver->autorelease();
        return driver;
    }

    void update(float /*deltaSeconds*/) override {
        const Clock::time_point now = Clock::now();
        if (_step != Step::WarmUp && _step != Step::Done && now - _stepStarted > kStepLimit) {
            fail("a step took longer than the limit");
            return;
        }
        switch (_step) {
            case Step::WarmUp:
                wantFrame();
                if (++_frames >= kWarmUpFrames) {
                    startGlide();
                }
                break;
            case Step::Glide:
                if (_glideEnded) {
                    _round.glide = millisecondsBetween(_clicked, *_glideEnded);
                    _home->setViewRect(_home->initialViewRect);
                    rest(Step::Parallel);
                }
                break;
            case Step::Parallel:
            case Step::Sequential:
                followOpeningTap(now);
                break;
            case Step::Rest:
                wantFrame();
                if (_atRest && ++_frames >= kQuietFrames) {
                    startNext();
                }
                break;
            case Step::Done:
                break;
        }
    }

  private:
    enum class Step { WarmUp, Glide, Parallel, Sequential, Rest, Done };

    RoundDriver(Navigate2D* home, Jump* jump, int rounds, Figures& figures)
        : _home(home), _jump(jump), _url(jump->targetDocument()), _rounds(rounds), _figures(figures) {}

    static void wantFrame() { Director::getInstance()->getFrameDemand().requestFrame(); }

    void enter(Step step) {
        _step = step;
        _stepStarted = Clock::now();
        _frames = 0;
    }

    // Presses and releases the left button over the jump's centre, through SDL's event queue as
    // the window's own events come.
    void clickTheJump() {
        const engine::Vec2 centre = _home->contentLayer->convertToWorldSpace(_jump->getPosition());
        const float height = Director::getInstance()->getVisibleSize().height;
        const std::uint32_t window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        for (const bool pressed : {true, false}) {
            SDL_Event event{};
            event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = window;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = static_cast<int>(centre.x);
            event.button.y = static_cast<int>(height - centre.y);
            SDL_PushEvent(&event);
        }
        _clicked = Clock::now();
    }

    void startGlide() {
        enter(Step::Glide);
        _glideEnded.reset();
        _jump->setTargetDocument({});
        _jump->_screenCreator = [this]() -> engine::Scene* {
            _glideEnded = Clock::now();
            return nullptr;
        };
        clickTheJump();
    }

    // The home screen's own road to the feed (as its jump opens it), with the probe added to the
    // screen as it is pushed.
    void startOpeningTap(Step step) {
        enter(step);
        _shown.reset();
        _documentHere.reset();
        _lastGlideFrame.reset();
        velnorzui::ScreenDocuments::shared().reset();
        if (step == Step::Parallel) {
            _jump->setTargetDocument([url = _url] { return url; });
        } else {
            _jump->setTargetDocument({});
        }
        _jump->_screenCreator = [this]() -> engine::Scene* {
            velnorzui::fetchScreen(_url, [this](Navigate2D* screen) {
                screen->addChild(ShownProbe::create([this](Clock::time_point when) { _shown = when; }), 1000);
                Director::getInstance()->pushScene(screen);
            });
            return nullptr;
        };
        clickTheJump();
    }

    void followOpeningTap(Clock::time_point now) {
        if (_shown) {
            // Back on the home screen after the opened screen was shown.
            const double shown = millisecondsBetween(_clicked, *_shown);
            if (_step == Step::Parallel) {
                _round.parallel = shown;
                _round.documentHere = _documentHere ? millisecondsBetween(_clicked, *_documentHere) : 0.0;
                measureBuild();
                rest(Step::Sequential);
            } else {
                _round.sequential = shown;
                _figures.rounds.push_back(_round);
                _round = Round();
                rest(++_roundsDone < _rounds ? Step::Glide : Step::Done);
            }
            return;
        }
        if (!_documentHere && velnorzui::ScreenDocuments::shared().kept(_url) != nullptr) {
            _documentHere = now;
        }
        // While the open action waits, the view glides.
        if (_home->pendingTaskCount() > 0) {
            if (_lastGlideFrame) {
                _figures.glideFrames.push_back(millisecondsBetween(*_lastGlideFrame, now));
            }
            _lastGlideFrame = now;
        } else {
            _lastGlideFrame.reset();
        }
    }

    void measureBuild() {
        const velnorzui::FetchedScreenDocument* kept = velnorzui::ScreenDocuments::shared().kept(_url);
        if (kept == nullptr) {
            fail("the opened document was not kept");
            return;
        }
        const velnorzui::FetchedScreenDocument document = *kept;
        bool read = false;
        const Clock::time_point start = Clock::now();
        Navigate2D* built = velnorzui::buildFetchedScreen(document.text.data(), document.url, nullptr, &read);
        _round.build = millisecondsBetween(start, Clock::now());
        if (built == nullptr || !read) {
            fail("the document did not build");
        }
    }

    // Waits for the home screen to come to rest (a glide back, say), then a few quiet frames.
    void rest(Step next) {
        enter(Step::Rest);
        _next = next;
        _atRest = false;
        _home->postTask([this] { _atRest = true; });
        wantFrame();
    }

    void startNext() {
        switch (_next) {
            case Step::Glide:
                startGlide();
                break;
            case Step::Parallel:
            case Step::Sequential:
                startOpeningTap(_next);
                break;
            default:
                finish();
                break;
        }
    }

    void fail(const std::string& what) {
        _figures.error = what;
        finish();
    }

    void finish() {
        enter(Step::Done);
        if (engine::GLView* view = Director::getInstance()->getOpenGLView()) {
            view->end();
        }
        wantFrame();
    }

    Navigate2D* _home;
    Jump* _jump;
    std::string _url;
    int _rounds;
    int _roundsDone = 0;
    Figures& _figures;
    Round _round;
    Step _step = Step::WarmUp;
    Step _next = Step::Done;
    Clock::time_point _stepStarted = Clock::now();
    int _frames = 0;
    bool _atRest = false;
    Clock::time_point _clicked;
    std::optional<Clock::time_point> _glideEnded;
    std::optional<Clock::time_point> _shown;
    std::optional<Clock::time_point> _documentHere;
    std::optional<Clock::time_point> _lastGlideFrame;
};

// The program as it starts, with the driver on its home screen.
class TapProgram : public AppDelegate {
  public:
    TapProgram(int rounds, Figures& figures) : _rounds(rounds), _figures(figures) {}

    bool applicationDidFinishLaunching() override {
        if (!AppDelegate::applicationDidFinishLaunching()) {
            _figures.error = "the program did not start";
            return false;
        }
        Director* director = Director::getInstance();
        auto* home =
            director->getSceneStackSize() > 0 ? dynamic_cast<Navigate2D*>(director->getSceneAt(0)) : nullptr;
        Jump* jump = nullptr;
        for (velnorzui::ZUINode* widget :
             home != nullptr ? home->registeredWidgets : std::vector<velnorzui::ZUINode*>()) {
            auto* candidate = dynamic_cast<Jump*>(widget);
            const std::string suffix = "/r_aww.json";
            if (candidate != nullptr && candidate->targetDocument().size() >= suffix.size() &&
                candidate->targetDocument().compare(candidate->targetDocument().size() - suffix.size(),
                                                    suffix.size(), suffix) == 0) {
                jump = candidate;
            }
        }
        if (jump == nullptr) {
            _figures.error = "the home screen has no first feed jump";
            return false;
        }
        RoundDriver* driver = RoundDriver::create(home, jump, _rounds, _figures);
        home->addChild(driver);
        driver->scheduleUpdate();
        return true;
    }

  private:
    int _rounds;
    Figures& _figures;
};

}  // namespace

Figures runTapRounds(int rounds) {
    Figures figures;
    TapProgram program(rounds, figures);
    program.run();
    if (figures.error.empty() && static_cast<int>(figures.rounds.size()) < rounds) {
        figures.error = "the window closed before the rounds were done";
    }
    return figures;
}

}  // namespace tap_bench
