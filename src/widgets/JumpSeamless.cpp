#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "navigation/SeamlessZoom.h"
#include "screens/HistoryNavigation.h"
#include "screens/LoadingStatus.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenLoader.h"
#include "screens/ScreenModel.h"
#include "widgets/Jump.h"
#include "widgets/JumpCoverage.h"

// The jump's side of seeing its target screen through it and of entering it by zooming: when to
// ask for the document and build the preview, and how a tap opens a screen that stays joined to
// the jump so that zooming out leaves it.

namespace velnorzui::widgets {

namespace {

bool isRunningScreen(const Navigate2D* scene) {
    return scene != nullptr && engine::Director::getInstance()->getRunningScene() == scene;
}

engine::Size windowSize() {
    return engine::Director::getInstance()->getVisibleSize();
}

// About a quarter of the window, as at kPreviewZoom, with room for the float rounding of a view
// that fits the target exactly.
constexpr float kPreviewWindowShare = 0.24f;

}  // namespace

bool Jump::seesThrough() const {
    return _seamless && _screenCreator && _targetDocument && _ownerScene != nullptr;
}

float Jump::previewZoomBoundary() const {
    return seesThrough() ? kPreviewZoom * fittingScale(_targetView, windowSize()) : 0.0f;
}

void Jump::updatePreview() {
    if (!seesThrough() || _preview != nullptr || !isRunningScreen(_ownerScene)) {
        return;
    }
    // The target must grow into the window to be seen through: a jump that fills it from the
    // start (one whose target is the screen's whole view) keeps its picture until zoomed out of
    // and in again.
    if (!wantsPreview(_targetView, _ownerScene->shownViewRect(), windowSize())) {
        _previewArmed = true;
        return;
    }
    if (!_previewArmed) {
        return;
    }
    // The few portals go to the targets that take up the window, not to the neighbours whose edges
    // show around the one zoomed into.
    const engine::Rect targetInWindow =
        _ownerScene->contentLayer->getNodeToWorldTransform().applyToRect(_targetView);
    if (windowShareShown(targetInWindow, windowSize()) < kPreviewWindowShare) {
        return;
    }
    // A tap on its way opens the screen itself (and a failure it expects is left to it).
    if (_pendingOpens > 0 || _previewAsked || _ownerScene->portalCount() >= kMaxPortalsPerScreen) {
        return;
    }
    // The preview waits for the document the hover, the focus or a press asked for; it asks for
    // nothing of its own.
    if (!targetDocumentHereOrOnItsWay()) {
        return;
    }
    _previewAsked = true;
    const engine::LifetimeToken::Watch watch = lifetime();
    requestTargetModel(
        [this, watch, address = _targetDocument()](const std::shared_ptr<const ScreenModel>& model) {
            if (!watch.expired()) {
                buildPreview(*model, address);
            }
        },
        // Nothing is said: a tap on the jump tells what went wrong.
        [this, watch] {
            if (!watch.expired()) {
                _previewAsked = false;
            }
        });
}

void Jump::buildPreview(const ScreenModel& model, const std::string& address) {
    // The view may have moved on while the document came.
    if (_preview != nullptr || !isRunningScreen(_ownerScene) ||
        !wantsPreview(_targetView, _ownerScene->shownViewRect(), windowSize())) {
        _previewAsked = false;
        return;
    }
    // A page that is no screen is not shown (and not built again while the jump stays in view).
    if (!model.isScreenDocument) {
        return;
    }
    Navigate2D* child = buildScreen(model);
    child->screenPath = address;
    _preview = std::make_unique<JumpPreview>(*_ownerScene, *child, previewHooks(),
                                             JumpPreview::State::Previewing, _tapReturnView);
}

JumpPreview::Hooks Jump::previewHooks() {
    JumpPreview::Hooks hooks;
    hooks.target = [this] { return _targetView; };
    hooks.entered = [this] {
        // A tap's glide that was on its way opens nothing more; its ring is done.
        _pendingOpens = 0;
        _tapFetch.reset();
        _tapReturnView.reset();
    };
    // As back does: forward opens the screen again.
    hooks.left = [](Navigate2D& child) { BrowsingHistory::shared().left(visitedScreenOf(child)); };
    hooks.unwanted = [this] {
        _previewAsked = false;
        _preview.reset();
    };
    return hooks;
}

bool Jump::openSeamlessly() {
    if (!seesThrough()) {
        return false;
    }
    if (_preview != nullptr) {
        if (_preview->state() == JumpPreview::State::Previewing) {
            _preview->enterAtInitialView();
        }
        return true;
    }
    if (_targetSource == DocumentSource::File) {
        return openFileSeamlessly();
    }
    const LoadingStatus::TappedJumpScope tapped(this);
    const engine::Rect returnView = _tapReturnView.value_or(_ownerScene->getViewRect());
    // The screen opened (pushed already) stays joined to this jump.
    const auto joinOpened = [this, watch = lifetime(), returnView](Navigate2D* screen) {
        if (!watch.expired() && _ownerScene != nullptr) {
            joinOpenedScreen(screen, returnView);
        }
    };
    // A document that came during the glide opens at once; otherwise the screen opens when it comes.
    const std::string url = _targetDocument();
    if (const std::optional<Navigate2D*> opened = openArrivedScreen(url)) {
        if (*opened != nullptr) {
            joinOpened(*opened);
        }
    } else {
        fetchScreen(url, [joinOpened](Navigate2D* screen) {
            engine::Director::getInstance()->pushScene(screen);
            joinOpened(screen);
        });
    }
    _tapFetch.reset();
    return true;
}

bool Jump::openFileSeamlessly() {
    // At rest after the glide, as a tap has always opened a file; the reading the tap asked for
    // has left its model in the cache, so the file's text is only compared with it.
    const std::string location = _targetDocument();
    DataFileStatus status = DataFileStatus::Unreadable;
    const std::shared_ptr<const ScreenModel> model = readScreenFile(location, ModelDetail::Quiet, &status);
    if (status != DataFileStatus::Read) {
        return false;
    }
    Navigate2D* screen = buildScreen(*model);
    screen->screenPath = location;
    engine::Director::getInstance()->pushScene(screen);
    joinOpenedScreen(screen, _tapReturnView.value_or(_ownerScene->getViewRect()));
    return true;
}

void Jump::joinOpenedScreen(Navigate2D* screen, const engine::Rect& returnView) {
    // A preview built from the same arrival a moment ago gives way to the screen opened.
    if (_preview != nullptr && _preview->state() == JumpPreview::State::Previewing) {
        _preview.reset();
    }
    if (_preview == nullptr) {
        _preview = std::make_unique<JumpPreview>(*_ownerScene, *screen, previewHooks(),
                                                 JumpPreview::State::Entered, returnView);
        _previewAsked = true;
        _tapReturnView.reset();
    }
}

}  // namespace velnorzui::widgets
