/*
 * Brings the program up in a fixed order: the resource folder is checked first, then the window,
 * frame rate, HTTP client, widget factories and local feed server are set up, and the home scene
 * runs before a start screen goes on top of it. A missing resource, view or home scene returns
 * false at once, so the later steps do not run. Going to the background stops the director's
 * animation, and coming back starts it again.
 */
#include "app/AppDelegate.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "app/ResourceFolder.h"
#include "app/ShowcaseScene.h"
#include "app/ShowcaseUrl.h"
#include "app/TerminalText.h"
#include "app/WidgetRegistration.h"
#include "engine/base/Director.h"
#include "engine/network/CachingTransport.h"
#include "engine/network/CurlMultiTransport.h"
#include "engine/network/DiskCache.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"

namespace {
constexpr const char* kWindowTitle = "velnorzui Test";
constexpr double kFrameInterval = 1.0 / 60;
}  // namespace

AppDelegate::AppDelegate(std::optional<velnorzui::StartScreen> startScreen)
    : _startScreen(std::move(startScreen)) {}

// A launch that cannot go on says why in one line on stderr; the window layer says so itself
// when there is no display.
bool AppDelegate::applicationDidFinishLaunching() {
    const std::string problem =
        velnorzui::resourceFolderProblem(engine::FileUtils::getInstance()->getResourceRoot());
    if (!problem.empty()) {
        std::fprintf(stderr, "velnorzui: cannot start: %s\n", velnorzui::forTerminal(problem).c_str());
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    // A view the director already has is kept; one is created only when there is none.
    if (director->getOpenGLView() == nullptr) {
        engine::GLView* view = engine::GLView::create(kWindowTitle);
        if (view == nullptr) {
            return false;
        }
        director->setOpenGLView(view);
    }
    director->setAnimationInterval(kFrameInterval);
    // Everything fetched over HTTP goes through the user's disk cache, before anything is fetched.
    engine::network::HttpClient::createInstance(std::make_unique<engine::network::CachingTransport>(
        std::make_unique<engine::network::CurlMultiTransport>(),
        std::make_unique<engine::network::DiskCache>(engine::network::DiskCache::defaultFolder())));
    velnorzui::registerWidgetFactories();
    // Comes before the home scene is made, since that scene's jumps take their feeds from this
    // server. The result is not checked, because false also means that no server was needed.
    _localShowcase.startIfSilent(velnorzui::showcaseBaseUrl(),
                                 velnorzui::LocalShowcase::programBesideThisOne());

    velnorzui::Navigate2D* showcase = velnorzui::createShowcaseScene();
    if (showcase == nullptr) {
        return false;
    }
    director->runWithScene(showcase);
    // Pushed only once the home scene has been given to the director, so that the home screen lies
    // beneath it.
    if (_startScreen) {
        velnorzui::openStartScreen(*_startScreen);
    }
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
}
