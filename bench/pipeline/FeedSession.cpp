#include "FeedSession.h"

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FrameIntervals.h"
#include "app/AppDelegate.h"
#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "widgets/Jump.h"
#include "widgets/StaticImages.h"

namespace pipeline_bench {

namespace {

using Clock = std::chrono::steady_clock;
using engine::Director;
using velnorzui::Navigate2D;

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kHomeFrames = 30;
constexpr double kQuietSeconds = 1.5;
constexpr int kRestFrames = 180;
constexpr double kGiveUpSeconds = 60.0;
// Like the program's loop: further behind than this and the deadlines start afresh.
constexpr int kMostFramesBehind = 5;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Frames paced the way the program's application loop paces them, with the wall-clock interval
// between the starts of consecutive frames.
class PacedFrames {
  public:
    PacedFrames() : _deadline(Clock::now()) {}

    // Runs one frame and returns the interval since the previous one began (0 for the first).
    double step() {
        const Clock::time_point start = Clock::now();
        const double interval = _hasPrevious ? millisecondsBetween(_previous, start) : 0.0;
        _previous = start;
        _hasPrevious = true;
        Director::getInstance()->mainLoop();
        _ended = Clock::now();
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
        _deadline += period;
        const Clock::time_point now = Clock::now();
        if (now - _deadline > period * kMostFramesBehind) {
            _deadline = now;
        } else if (_deadline > now) {
            std::this_thread::sleep_until(_deadline);
        }
        return interval;
    }

    // When the latest frame had been drawn and shown, before the wait for the next one.
    Clock::time_point lastFrameEnded() const { return _ended; }

  private:
    Clock::time_point _deadline;
    Clock::time_point _ended;
    Clock::time_point _previous;
    bool _hasPrevious = false;
};

bool isShown(const engine::Sprite* sprite) {
    return sprite != nullptr && sprite->getTexture() != nullptr && sprite->isVisible() &&
           sprite->getOpacity() > 0;
}

// What the feed screen shows, read from its widgets.
struct FeedState {
    size_t jumps = 0;
    size_t jumpsShown = 0;
    // Pictures that have arrived (sprites with a texture); it changes whenever one does.
    size_t arrived = 0;
};

FeedState inspect(const Navigate2D& feed) {
    FeedState state;
    for (velnorzui::ZUINode* widget : feed.registeredWidgets) {
        if (auto* jump = dynamic_cast<velnorzui::widgets::Jump*>(widget)) {
            ++state.jumps;
            state.jumpsShown += isShown(jump->normalSprite()) ? 1 : 0;
            for (const engine::Sprite* sprite : {jump->normalSprite(), jump->selectedSprite()}) {
                state.arrived += sprite != nullptr && sprite->getTexture() != nullptr ? 1 : 0;
            }
        } else if (auto* images = dynamic_cast<velnorzui::widgets::StaticImages*>(widget)) {
            for (const auto& image : images->images()) {
                state.arrived += image.sprite != nullptr && image.sprite->getTexture() != nullptr ? 1 : 0;
            }
        }
    }
    return state;
}

double textureBytesShown(const Navigate2D& feed) {
    std::set<const engine::Texture2D*> textures;
    auto add = [&textures](const engine::Sprite* sprite) {
        if (isShown(sprite)) {
            textures.insert(sprite->getTexture());
        }
    };
    for (velnorzui::ZUINode* widget : feed.registeredWidgets) {
        if (auto* jump = dynamic_cast<velnorzui::widgets::Jump*>(widget)) {
            add(jump->normalSprite());
            add(jump->selectedSprite());
        } else if (auto* images = dynamic_cast<velnorzui::widgets::StaticImages*>(widget)) {
            add(images->shownSprite());
        }
    }
    double bytes = 0;
    for (const engine::Texture2D* texture : textures) {
        bytes += 4.0 * texture->getPixelsWide() * texture->getPixelsHigh();
    }
    return bytes;
}

// True when an image widget over `jump` has begun to show a picture larger than the blank one: a
// level sharper than the thumbnail has arrived and is fading in.
bool sharperLevelShown(const Navigate2D& feed, const velnorzui::widgets::Jump& jump) {
    for (velnorzui::ZUINode* widget : feed.registeredWidgets) {
        auto* images = dynamic_cast<velnorzui::widgets::StaticImages*>(widget);
        if (images == nullptr || images->getPosition() != jump.getPosition()) {
            continue;
        }
        const engine::Sprite* shown = images->shownSprite();
        if (isShown(shown) && shown->getTexture()->getPixelsWide() > 1) {
            return true;
        }
    }
    return false;
}

velnorzui::widgets::Jump* firstJump(const Navigate2D& feed) {
    for (velnorzui::ZUINode* widget : feed.registeredWidgets) {
        if (auto* jump = dynamic_cast<velnorzui::widgets::Jump*>(widget)) {
            return jump;
        }
    }
    return nullptr;
}

double peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

bool openWindow() {
    Director* director = Director::getInstance();
    engine::GLView* view = engine::GLView::create("velnorzui Test");
    if (view == nullptr) {
        return false;
    }
    director->setOpenGLView(view);
    director->setAnimationInterval(kFrameSeconds);
    return true;
}

void closeEverything() {
    engine::network::HttpClient::destroyInstance();
    Director::destroyInstance();
}

}  // namespace

namespace {

using Results = std::map<std::string, double>;

std::vector<double> framesAtRest(PacedFrames& frames) {
    std::vector<double> rest;
    for (int frame = 0; frame < kRestFrames; ++frame) {
        rest.push_back(frames.step());
    }
    return rest;
}

// Opens the feed as the home screen's first remote jump does once its glide has arrived, and runs
// frames until every jump of the feed shows its picture and nothing new has arrived for a while.
// The feed screen, or null when it never came.
Navigate2D* openAndWatchFeed(Navigate2D* home, PacedFrames& frames, Results& results) {
    auto* feedJump = home->registeredWidgets.size() > 1
                         ? dynamic_cast<velnorzui::widgets::Jump*>(home->registeredWidgets[1])
                         : nullptr;
    if (feedJump == nullptr || !feedJump->_screenCreator) {
        results["error_no_feed_jump"] = 1;
        return nullptr;
    }
    Director* director = Director::getInstance();
    const Clock::time_point opened = Clock::now();
    if (engine::Scene* scene = feedJump->_screenCreator()) {
        director->pushScene(scene);
    }
    std::vector<double> streaming;
    std::vector<double> sinceLastArrival;
    double thumbnailsMilliseconds = -1.0;
    FeedState last;
    Clock::time_point lastArrival = opened;
    Navigate2D* feed = nullptr;
    for (;;) {
        sinceLastArrival.push_back(frames.step());
        const Clock::time_point now = frames.lastFrameEnded();
        auto* running = dynamic_cast<Navigate2D*>(director->getRunningScene());
        if (running != nullptr && running != home) {
            feed = running;
            const FeedState state = inspect(*feed);
            if (thumbnailsMilliseconds < 0 && state.jumps > 0 && state.jumpsShown == state.jumps) {
                thumbnailsMilliseconds = millisecondsBetween(opened, now);
            }
            if (state.arrived != last.arrived || state.jumpsShown != last.jumpsShown) {
                streaming.insert(streaming.end(), sinceLastArrival.begin(), sinceLastArrival.end());
                sinceLastArrival.clear();
                lastArrival = now;
            }
            last = state;
        }
        const double quiet = std::chrono::duration<double>(now - lastArrival).count();
        if ((thumbnailsMilliseconds >= 0 && quiet >= kQuietSeconds) ||
            std::chrono::duration<double>(now - opened).count() > kGiveUpSeconds) {
            break;
        }
    }
    results["thumbnails_ms"] = thumbnailsMilliseconds;
    results["jumps"] = static_cast<double>(last.jumps);
    results["jumps_shown"] = static_cast<double>(last.jumpsShown);
    results["stream_ms"] = millisecondsBetween(opened, lastArrival);
    summariseIntervals(streaming, "stream", results);
    return feed;
}

// Glides onto the feed's first picture, as a tap on it starts, until a level sharper than the
// thumbnail begins to fade in over it.
void glideOntoFirstPicture(Navigate2D& feed, PacedFrames& frames, Results& results) {
    velnorzui::widgets::Jump* jump = firstJump(feed);
    if (jump == nullptr) {
        return;
    }
    feed.animateToViewRect(jump->_targetView);
    const Clock::time_point glided = Clock::now();
    std::vector<double> zooming;
    double sharperMilliseconds = -1.0;
    while (std::chrono::duration<double>(Clock::now() - glided).count() < kGiveUpSeconds) {
        zooming.push_back(frames.step());
        if (sharperLevelShown(feed, *jump)) {
            sharperMilliseconds = millisecondsBetween(glided, frames.lastFrameEnded());
            break;
        }
    }
    results["sharper_ms"] = sharperMilliseconds;
    summariseIntervals(zooming, "zoom", results);
}

}  // namespace

namespace {

// Opens the feed through the home screen's first remote jump and runs frames until it shows, and
// one more.
void openFeedOnce(Navigate2D* home, PacedFrames& frames, const std::string& name, Results& results) {
    auto* feedJump = home->registeredWidgets.size() > 1
                         ? dynamic_cast<velnorzui::widgets::Jump*>(home->registeredWidgets[1])
                         : nullptr;
    if (feedJump == nullptr || !feedJump->_screenCreator) {
        results["error_no_feed_jump"] = 1;
        return;
    }
    Director* director = Director::getInstance();
    const Clock::time_point opened = Clock::now();
    if (engine::Scene* scene = feedJump->_screenCreator()) {
        director->pushScene(scene);
    }
    std::vector<double> opening;
    for (;;) {
        opening.push_back(frames.step());
        const Clock::time_point now = frames.lastFrameEnded();
        auto* running = dynamic_cast<Navigate2D*>(director->getRunningScene());
        if (running != nullptr && running != home) {
            results[name + "_ms"] = millisecondsBetween(opened, now);
            break;
        }
        if (std::chrono::duration<double>(now - opened).count() > kGiveUpSeconds) {
            results["error_" + name + "_never_shown"] = 1;
            return;
        }
    }
    opening.push_back(frames.step());
    summariseIntervals(opening, name, results);
}

// Launched as the program launches (window, frame rate, widget registry, home screen), with the
// feeds of `showcaseUrl`; only the loop that follows is the benchmark's own. A first visit every
// time: a cache folder of the session's own, empty. False, with the error in `results`, when the
// program does not launch. `cacheHome` is the cache folder made for it ("" when none was).
bool launchWithEmptyCache(AppDelegate& application, const std::string& showcaseUrl, std::string& cacheHome,
                          Results& results) {
    setenv("VELNORZUI_SHOWCASE_URL", showcaseUrl.c_str(), 1);
    char made[] = "/tmp/velnorzui-pipeline-cache-XXXXXX";
    cacheHome.clear();
    if (mkdtemp(made) != nullptr) {
        cacheHome = made;
        setenv("XDG_CACHE_HOME", made, 1);
    }
    if (!application.applicationDidFinishLaunching()) {
        results["error_no_launch"] = 1;
        return false;
    }
    return true;
}

// The home screen once its first frames have run; nullptr, with the error in `results`, when
// something else runs.
Navigate2D* homeAfterItsFirstFrames(PacedFrames& frames, Results& results) {
    for (int frame = 0; frame < kHomeFrames; ++frame) {
        frames.step();
    }
    auto* home = dynamic_cast<Navigate2D*>(Director::getInstance()->getRunningScene());
    if (home == nullptr) {
        results["error_no_home_screen"] = 1;
    }
    return home;
}

}  // namespace

std::map<std::string, double> runOpeningSession(const std::string& showcaseUrl) {
    Results results;
    AppDelegate application;
    std::string cacheHome;
    if (!launchWithEmptyCache(application, showcaseUrl, cacheHome, results)) {
        return results;
    }
    PacedFrames frames;
    Navigate2D* home = homeAfterItsFirstFrames(frames, results);
    if (home == nullptr) {
        closeEverything();
        return results;
    }
    openFeedOnce(home, frames, "fetched", results);
    framesAtRest(frames);
    Director::getInstance()->popScene();
    for (int frame = 0; frame < kHomeFrames * 2; ++frame) {
        frames.step();
    }
    openFeedOnce(home, frames, "kept", results);
    closeEverything();
    return results;
}

std::map<std::string, double> runFeedSession(const std::string& showcaseUrl, pid_t server) {
    Results results;
    AppDelegate application;
    std::string cacheHome;
    if (!launchWithEmptyCache(application, showcaseUrl, cacheHome, results)) {
        return results;
    }
    PacedFrames frames;
    if (Navigate2D* home = homeAfterItsFirstFrames(frames, results)) {
        if (Navigate2D* feed = openAndWatchFeed(home, frames, results)) {
            summariseIntervals(framesAtRest(frames), "rest", results);
            results["texture_bytes"] = textureBytesShown(*feed);
            results["peak_rss_kb"] = peakResidentKilobytes();
            kill(server, SIGUSR1);
            glideOntoFirstPicture(*feed, frames, results);
        }
    }
    closeEverything();
    if (!cacheHome.empty()) {
        std::filesystem::remove_all(cacheHome);
    }
    return results;
}

std::map<std::string, double> runEmptyWindowSession() {
    Results results;
    if (!openWindow()) {
        results["error_no_window"] = 1;
        return results;
    }
    Director::getInstance()->runWithScene(Navigate2D::create());
    PacedFrames frames;
    for (int frame = 0; frame < kHomeFrames; ++frame) {
        frames.step();
    }
    summariseIntervals(framesAtRest(frames), "rest", results);
    results["peak_rss_kb"] = peakResidentKilobytes();
    closeEverything();
    return results;
}

}  // namespace pipeline_bench
