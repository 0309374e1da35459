/*
 * Tracks the screen fetches in flight, the current notice with its age, and the jump being acted
 * on. `begin` records a fetch under a fresh id and returns a handle; the handle's `shown`,
 * `failed` and destructor all lead to `end`, which removes the record once. A failure that ends
 * its fetch starts the notice, which then ages only through `advanceNotice`.
 */
#include "screens/LoadingStatus.h"

#include <algorithm>
#include <utility>

#include "engine/base/Engine.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"

namespace velnorzui {

LoadingStatus& LoadingStatus::shared() {
    return engine::Engine::get().programState<LoadingStatus>();
}

// [SECTION] Fetches -------------------------------------------------------------------------------

LoadingStatus::Fetch::~Fetch() {
    // After `shown` or `failed` the id is already gone, and this does nothing.
    shared().end(_id);
}

void LoadingStatus::Fetch::shown() {
    shared().end(_id);
}

void LoadingStatus::Fetch::failed(const std::string& notice) {
    // Only the call that really ends the fetch may speak: a failure reported after `shown` or
    // after `reset` leaves the notice as it is.
    if (shared().end(_id)) {
        shared().showNotice(notice);
    }
}

std::shared_ptr<LoadingStatus::Fetch> LoadingStatus::begin(Navigate2D* scene, ZUINode* anchor) {
    const std::uint64_t id = _nextId++;
    // Without a scene the caller still gets a handle, but nothing is recorded, so a later `failed`
    // on it shows no notice.
    if (scene != nullptr) {
        _inFlight.push_back(
            InFlight{id, scene, scene->lifetime(), anchor,
                     anchor != nullptr ? anchor->lifetime() : engine::LifetimeToken::Watch()});
    }
    return std::shared_ptr<Fetch>(new Fetch(id));
}

bool LoadingStatus::end(std::uint64_t id) {
    const auto it = std::find_if(_inFlight.begin(), _inFlight.end(),
                                 [id](const InFlight& fetch) { return fetch.id == id; });
    if (it == _inFlight.end()) {
        return false;
    }
    _inFlight.erase(it);
    return true;
}

bool LoadingStatus::isLoading(const Navigate2D* scene) const {
    return std::any_of(_inFlight.begin(), _inFlight.end(), [scene](const InFlight& fetch) {
        return fetch.scene == scene && !fetch.sceneWatch.expired();
    });
}

ZUINode* LoadingStatus::loadingAnchor(const Navigate2D* scene) const {
    // `begin` appends, so walking backwards meets the newest fetch first. The watches are checked
    // before the raw anchor pointer is handed out.
    for (auto it = _inFlight.rbegin(); it != _inFlight.rend(); ++it) {
        if (it->scene == scene && !it->sceneWatch.expired() && it->anchor != nullptr &&
            !it->anchorWatch.expired()) {
            return it->anchor;
        }
    }
    return nullptr;
}

// [SECTION] The notice ----------------------------------------------------------------------------

void LoadingStatus::showNotice(std::string text) {
    _noticeText = std::move(text);
    ++_noticeSerial;
    _noticeAge = 0.0f;
}

float LoadingStatus::noticeOpacity() const {
    if (_noticeText.empty()) {
        return 0.0f;
    }
    if (_noticeAge <= kNoticeSeconds) {
        return 1.0f;
    }
    // At an age of 4.25 seconds, 0.25 of the one-second fade has passed and the opacity is 0.75.
    const float fading = (_noticeAge - kNoticeSeconds) / kNoticeFadeSeconds;
    return fading >= 1.0f ? 0.0f : 1.0f - fading;
}

float LoadingStatus::secondsUntilNoticeFades() const {
    if (_noticeText.empty() || _noticeAge >= kNoticeSeconds) {
        return 0.0f;
    }
    return kNoticeSeconds - _noticeAge;
}

void LoadingStatus::advanceNotice(float seconds) {
    // Written as a negated comparison so that a NaN is turned away along with zero and negative
    // times.
    if (_noticeText.empty() || !(seconds > 0.0f)) {
        return;
    }
    _noticeAge += seconds;
    // Clearing the text is what marks the notice as gone; the serial stays, since no new notice
    // was shown.
    if (_noticeAge >= kNoticeSeconds + kNoticeFadeSeconds) {
        _noticeText.clear();
    }
}

// [SECTION] The tapped jump -----------------------------------------------------------------------

LoadingStatus::TappedJumpScope::TappedJumpScope(ZUINode* jump) : _previous(shared()._tappedJump) {
    shared()._tappedJump = jump;
}

LoadingStatus::TappedJumpScope::~TappedJumpScope() {
    // Putting back the earlier jump lets scopes nest, provided they end in the reverse order of
    // their start.
    shared()._tappedJump = _previous;
}

// `_nextId` is not set back, so a handle from before the reset can't end a fetch begun after it.
void LoadingStatus::reset() {
    _inFlight.clear();
    _noticeText.clear();
    _noticeAge = 0.0f;
    _tappedJump = nullptr;
}

}  // namespace velnorzui
