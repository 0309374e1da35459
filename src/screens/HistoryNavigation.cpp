#include "screens/HistoryNavigation.h"

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenLoader.h"

namespace velnorzui {

using engine::Director;

namespace {

// The screens above `level`, nearest the top first, are kept for forward.
void keepScreensAbove(std::size_t level) {
    Director* director = Director::getInstance();
    for (std::size_t index = director->getSceneStackSize(); index > level; --index) {
        if (const auto* scene = dynamic_cast<const Navigate2D*>(director->getSceneAt(index - 1))) {
            BrowsingHistory::shared().left(visitedScreenOf(*scene));
        }
    }
}

}  // namespace

VisitedScreen visitedScreenOf(const Navigate2D& scene) {
    return {scene.screenPath, scene.isRemote, scene.getViewRect()};
}

void goBack(Navigate2D* scene) {
    // Forward comes back to what the user saw, not to the view back glides to.
    const VisitedScreen left = visitedScreenOf(*scene);
    scene->animateToViewRect(scene->initialViewRect);
    scene->postTask([left, scene] {
        Director* director = Director::getInstance();
        if (director->getSceneStackSize() <= 1) {
            return;
        }
        // A second back queued during the glide pops the screen below, seen as it is now.
        engine::Scene* top = director->getSceneAt(director->getSceneStackSize() - 1);
        if (top == scene) {
            BrowsingHistory::shared().left(left);
        } else if (const auto* below = dynamic_cast<const Navigate2D*>(top)) {
            BrowsingHistory::shared().left(visitedScreenOf(*below));
        }
        director->popScene();
    });
}

// On the home screen itself, Home glides it to its initial view.
void goHome() {
    Director* director = Director::getInstance();
    if (director->getSceneStackSize() <= 1) {
        if (auto* home = dynamic_cast<Navigate2D*>(director->getRunningScene())) {
            home->animateToViewRect(home->initialViewRect);
        }
        return;
    }
    goBackToLevel(1);
}

void goBackToLevel(std::size_t level) {
    Director* director = Director::getInstance();
    if (level == 0 || director->getSceneStackSize() <= level) {
        return;
    }
    keepScreensAbove(level);
    director->popToSceneStackLevel(level);
}

void expectScreenKeepingForward(const Navigate2D* scene) {
    BrowsingHistory::shared().expectKeepingForward(scene);
}

void goForward() {
    std::optional<VisitedScreen> next = BrowsingHistory::shared().takeForward();
    if (!next) {
        return;
    }
    const engine::Rect view = next->view;
    const auto open = [view](Navigate2D* scene) {
        expectScreenKeepingForward(scene);
        Director::getInstance()->pushScene(scene);
        scene->setViewRect(view);
    };
    if (!next->remote) {
        open(loadScreenFromFile(next->address));
        return;
    }
    fetchScreen(next->address, open);
}

}  // namespace velnorzui
