#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/LifetimeToken.h"

namespace velnorzui {

class Navigate2D;
class ZUINode;

// What the user is told about the screens they asked for: which screen documents are on their way
// after a tap or a refresh, and the notice of the latest one that did not come. Screens are opened
// through free functions from anywhere in the program, so there is one status for the program,
// part of its state in the engine object (`shared`), which outlives the HTTP client whose requests
// hold its fetches; each screen's LoadingFeedback shows it. Pictures never pass through here: a
// screen that is still loading its images is not loading in this sense. Main thread only.
//
// The notice's time is the frames' time, handed in by the running screen's feedback.
class LoadingStatus {
  public:
    // A notice stays in full this long, then fades out over kNoticeFadeSeconds.
    static constexpr float kNoticeSeconds = 4.0f;
    static constexpr float kNoticeFadeSeconds = 1.0f;

    // One screen fetch the user is waiting for, from the tap or refresh that started it to its
    // end. The first of `shown` and `failed` ends it; a fetch whose last holder lets it go without
    // either was dropped (its response was thrown away, its request cancelled, its screen closed),
    // which ends it too.
    class Fetch {
      public:
        ~Fetch();
        Fetch(const Fetch&) = delete;
        Fetch& operator=(const Fetch&) = delete;

        // The screen is built and handed on to be shown.
        void shown();
        // It did not come; `notice` says why, in the user's words.
        void failed(const std::string& notice);

      private:
        friend class LoadingStatus;
        explicit Fetch(std::uint64_t id) : _id(id) {}
        std::uint64_t _id;
    };

    // The current engine's status.
    static LoadingStatus& shared();

    LoadingStatus() = default;
    LoadingStatus(const LoadingStatus&) = delete;
    LoadingStatus& operator=(const LoadingStatus&) = delete;

    // A fetch started on `scene` (the screen the user was on), for the tapped jump `anchor` (null
    // for a refresh). Neither is owned; both are watched, so they may go first.
    std::shared_ptr<Fetch> begin(Navigate2D* scene, ZUINode* anchor);

    // Whether a fetch started on `scene` is on its way.
    bool isLoading(const Navigate2D* scene) const;
    // The tapped jump of the newest such fetch whose jump still exists; null when there is none.
    ZUINode* loadingAnchor(const Navigate2D* scene) const;
    std::size_t fetchesInFlight() const { return _inFlight.size(); }

    // --- The notice -----------------------------------------------------------------------------
    // Shows `text` from now on, in place of any earlier notice.
    void showNotice(std::string text);
    const std::string& noticeText() const { return _noticeText; }
    // Changes with every notice shown, so a view can tell a new notice from the one it has.
    std::uint64_t noticeSerial() const { return _noticeSerial; }
    // 1 while the notice is shown in full, falling to 0 as it fades; 0 once it is gone.
    float noticeOpacity() const;
    void advanceNotice(float seconds);
    // How long the notice stays in full from now; 0 once it fades or is gone.
    float secondsUntilNoticeFades() const;

    // The jump whose tap is being acted on while this lives: a screen fetch started meanwhile
    // shows its indicator beside that jump on a screen without a toolbar.
    class TappedJumpScope {
      public:
        explicit TappedJumpScope(ZUINode* jump);
        ~TappedJumpScope();
        TappedJumpScope(const TappedJumpScope&) = delete;
        TappedJumpScope& operator=(const TappedJumpScope&) = delete;

      private:
        ZUINode* _previous;
    };
    ZUINode* tappedJump() const { return _tappedJump; }

    // Forgets every fetch and the notice; fetches begun before end unheard. For tests.
    void reset();

  private:
    struct InFlight {
        std::uint64_t id;
        const Navigate2D* scene;
        engine::LifetimeToken::Watch sceneWatch;
        ZUINode* anchor;
        engine::LifetimeToken::Watch anchorWatch;
    };

    // Ends the fetch; false when it had ended already.
    bool end(std::uint64_t id);

    std::vector<InFlight> _inFlight;
    std::uint64_t _nextId = 1;
    std::string _noticeText;
    std::uint64_t _noticeSerial = 0;
    float _noticeAge = 0.0f;
    ZUINode* _tappedJump = nullptr;
};

}  // namespace velnorzui
