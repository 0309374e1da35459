#include <algorithm>
#include <memory>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "navigation/ChromeLayer.h"
#include "navigation/Navigate2D.h"
#include "screens/BrowserPanel.h"
#include "screens/HistoryNavigation.h"
#include "screens/LoadingFeedback.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenEntryWatch.h"
#include "screens/ScreenLoader.h"

// The toolbar of a screen built from a document: a translucent bar along the top edge with back,
// refresh and home on the left and the menu button on the right, and a side panel with the
// browser's controls (BrowserPanel) that the menu button slides in from the right edge. Bar and panel are
// children of the scene, not of the canvas, so they stay put while the canvas pans and zooms; they draw above
// the widgets and below the cursor.

namespace velnorzui {

using engine::Director;
using engine::Vec2;
using engine::network::CacheRefresh;

namespace {

constexpr float kBarHeight = 64.0f;
constexpr int kToolbarZOrder = 100;
constexpr float kButtonSpacing = 64.0f;
// The loading ring takes the place a fourth button would have on the left.
constexpr float kLoadingRingSlot = 4.0f;
constexpr float kPanelWidthFraction = 0.25f;
constexpr float kPanelSlideSeconds = 0.3f;
const engine::Color4B kBarColor(60, 63, 65, 210);
const engine::Color4B kPanelColor(37, 37, 38, 210);

engine::MenuItemImage* makeButton(const char* name, engine::MenuItemImage::Callback action, float x) {
    const std::string base = std::string("toolbar/") + name;
    engine::MenuItemImage* button =
        engine::MenuItemImage::create(base + ".png", base + "_highlight.png", std::move(action));
    button->setPosition(x, kBarHeight / 2);
    return button;
}

// Rebuilds the running screen from its file or URL in its place, at the same view. A remote
// screen stays until its document arrives, and stays for good when the fetch fails. What the cache
// kept of the screen and its pictures is asked about again (`Revalidate`) or not used (`Reload`).
void refresh(CacheRefresh depth) {
    auto* running = dynamic_cast<Navigate2D*>(Director::getInstance()->getRunningScene());
    if (running == nullptr) {
        return;
    }
    engine::network::HttpClient::getInstance()->refreshCache(depth);
    const engine::Rect view = running->getViewRect();
    if (!running->isRemote) {
        Navigate2D* rebuilt = loadScreenFromFile(running->screenPath);
        expectScreenKeepingForward(rebuilt);
        Director::getInstance()->replaceScene(rebuilt);
        rebuilt->setViewRect(view);
        return;
    }
    // Only the screen that asked is replaced: after back or home in the meantime the rebuilt
    // screen would take the place of another one, possibly the showcase itself.
    const engine::LifetimeToken::Watch refreshed = running->lifetime();
    fetchScreen(
        running->screenPath,
        [view, refreshed, running](Navigate2D* rebuilt) {
            if (refreshed.expired() || Director::getInstance()->getRunningScene() != running) {
                return;
            }
            expectScreenKeepingForward(rebuilt);
            Director::getInstance()->replaceScene(rebuilt);
            rebuilt->setViewRect(view);
        },
        ScreenDocuments::Freshness::FetchAgain);
}

// Where the side panel is headed: it is open from the press that slides it in until the press
// that slides it out, moving or not.
struct PanelState {
    bool open = false;
};

Vec2 panelPosition(bool open, float windowWidth) {
    return open ? Vec2(windowWidth * 3 * 0.25f, 0) : Vec2(windowWidth, 0);
}

// Slides the panel in when it is closed, and out when it is open or still moving.
void togglePanel(engine::LayerColor* panel, BrowserPanel* controls, PanelState& state) {
    const float windowWidth = Director::getInstance()->getVisibleSize().width;
    state.open = panel->getPositionX() == windowWidth;
    if (controls != nullptr) {
        if (state.open) {
            controls->panelOpening();
        } else {
            controls->panelClosing();
        }
    }
    panel->runAction(engine::EaseSineInOut::create(
        engine::MoveTo::create(kPanelSlideSeconds, panelPosition(state.open, windowWidth))));
}

// Bar and panel fill the new width and height; the panel keeps its open or closed state and a
// slide under way ends where it was going, at once: its positions belong to the old size.
void layOutToolbar(const engine::Size& visible, engine::LayerColor* bar, engine::LayerColor* panel,
                   BrowserPanel* controls, engine::MenuItemImage* menuButton, const PanelState& state) {
    bar->setContentSize(engine::Size(visible.width, kBarHeight));
    bar->setPosition(0, visible.height - kBarHeight);
    // Below the bar's height the window has no room for the panel.
    panel->setContentSize(
        engine::Size(kPanelWidthFraction * visible.width, std::max(0.0f, visible.height - kBarHeight)));
    panel->stopAllActions();
    panel->setPosition(panelPosition(state.open, visible.width));
    menuButton->setPosition(visible.width - kButtonSpacing, kBarHeight / 2);
    if (controls != nullptr) {
        controls->layOut();
    }
}

// Ctrl+L and Ctrl+F: the panel slides in, if it is not in or on its way, with a field ready.
void openPanel(engine::LayerColor* panel, BrowserPanel* controls, PanelState& state) {
    if (!state.open || panel->getPositionX() == Director::getInstance()->getVisibleSize().width) {
        panel->stopAllActions();
        panel->setPositionX(Director::getInstance()->getVisibleSize().width);
        togglePanel(panel, controls, state);
    }
}

// Escape: an open or opening panel slides out, from wherever it is; a closed one stays.
void closePanel(engine::LayerColor* panel, BrowserPanel* controls, PanelState& state) {
    const float windowWidth = Director::getInstance()->getVisibleSize().width;
    if (controls != nullptr) {
        controls->panelClosing();
    }
    if (panel->getPositionX() == windowWidth) {
        return;
    }
    state.open = false;
    panel->stopAllActions();
    panel->runAction(
        engine::EaseSineInOut::create(engine::MoveTo::create(kPanelSlideSeconds, Vec2(windowWidth, 0))));
}

}  // namespace

void Navigate2D::createToolbar() {
    const engine::Size visible = Director::getInstance()->getVisibleSize();

    // Bar and panel fade together when the screen is entered or left by zooming (see HandOverFade).
    chromeFade = std::make_shared<HandOverFade>();
    engine::LayerColor* bar = ChromeLayer::create(kBarColor, visible.width, kBarHeight, chromeFade);
    bar->setPositionY(visible.height - kBarHeight);
    addChild(bar, kToolbarZOrder);

    engine::LayerColor* menuPanel = ChromeLayer::create(kPanelColor, kPanelWidthFraction * visible.width,
                                                        visible.height - kBarHeight, chromeFade);
    menuPanel->setPositionX(visible.width);
    addChild(menuPanel, kToolbarZOrder);

    BrowserPanel* controls = BrowserPanel::create(this, menuPanel);
    if (controls != nullptr) {
        menuPanel->addChild(controls);
    }
    // Enters with the bar, that is with the screen.
    if (ScreenEntryWatch* watch = ScreenEntryWatch::create()) {
        bar->addChild(watch);
    }

    auto panelState = std::make_shared<PanelState>();
    engine::MenuItemImage* menuButton = makeButton(
        "menu",
        [menuPanel, controls, panelState](engine::Node*) { togglePanel(menuPanel, controls, *panelState); },
        visible.width - kButtonSpacing);
    const std::vector<engine::MenuItemImage*> buttons = {
        makeButton(
            "back", [this](engine::Node*) { goBack(this); }, kButtonSpacing),
        makeButton(
            "refresh", [](engine::Node*) { refresh(CacheRefresh::Revalidate); }, 2 * kButtonSpacing),
        makeButton(
            "home", [](engine::Node*) { goHome(); }, 3 * kButtonSpacing),
        menuButton,
    };
    engine::Menu* menu = engine::Menu::createWithItems(buttons);
    menu->setPosition(0, 0);
    bar->addChild(menu);

    ToolbarActions actions;
    actions.back = [this] { goBack(this); };
    actions.refresh = [] { refresh(CacheRefresh::Revalidate); };
    actions.reload = [] { refresh(CacheRefresh::Reload); };
    actions.home = [] { goHome(); };
    actions.forward = [] { goForward(); };
    actions.closePanel = [menuPanel, controls, panelState] { closePanel(menuPanel, controls, *panelState); };
    if (controls != nullptr) {
        actions.openAddress = [menuPanel, controls, panelState] {
            openPanel(menuPanel, controls, *panelState);
            controls->focusAddress();
        };
        actions.findOnScreen = [menuPanel, controls, panelState] {
            openPanel(menuPanel, controls, *panelState);
            controls->focusFind();
        };
        actions.findNext = [controls] { controls->findNext(); };
    }
    setToolbarActions(std::move(actions));

    // While a screen asked for from here loads, a ring turns right of the home button; a notice
    // says when one did not come. Above the bar and the panel, below the cursor.
    if (LoadingFeedback* feedback = LoadingFeedback::createInToolbar(
            this, bar, Vec2(kLoadingRingSlot * kButtonSpacing, kBarHeight / 2))) {
        addChild(feedback, kToolbarZOrder);
    }
    // The bar and the panel are the scene's children, so they live as long as this layout.
    windowLayout = [bar, menuPanel, controls, menuButton, panelState](const engine::Size& size) {
        layOutToolbar(size, bar, menuPanel, controls, menuButton, *panelState);
    };
}

}  // namespace velnorzui
