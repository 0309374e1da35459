#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/events/Event.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/math/AffineTransform.h"
#include "engine/math/Rect.h"
#include "engine/scene/Sprite.h"
#include "navigation/JumpPreview.h"
#include "navigation/ZUINode.h"
#include "rapidjson/document.h"
#include "screens/LoadingStatus.h"
#include "screens/SceneCreator.h"
#include "widgets/PicturePlaceholder.h"

namespace engine {
class LayerColor;
}

namespace velnorzui {
class Navigate2D;
class WidgetContext;
struct ScreenModel;
}  // namespace velnorzui

namespace velnorzui::widgets {

// The navigation widget of a screen: an image the user taps to make the view glide onto
// `_targetView` (a rectangle of the same canvas) and then, when `_screenCreator` is set, to open
// another screen on top of this one. An optional highlight image lies above the normal image,
// invisible, and fades in while the jump is pressed.
//
// Both sprites are children of the jump, centred on its origin; the normal sprite is also the hit
// area, so a jump whose normal image has not arrived (or never will) cannot be pressed. Touch
// points are kept in the jump's own node space, where the tap tolerance is measured: on screen it
// grows with the jump's scale and the zoom. Images load from files on a screen read from the data
// folder and over HTTP on a remote screen; which one is decided by the owner scene at the moment
// an image is set, so attach the jump before setting its images. A remote jump fetches its normal
// image once it is near the view. Its highlight is fetched only when the jump is about to be
// pressed: when the pointer first comes over the normal image, or at a press without hover (a
// finger); most jumps of a screen are never pressed, and their highlights would double what the
// screen fetches. A highlight that arrives while the jump is still pressed fades in at once.
//
// A jump whose target screen's document is known (`setTargetDocument`: a URL, or a file of the data
// folder) asks for the document ahead of the tap: when the pointer first comes over it, when it
// takes the keyboard focus, at a press and when its part in the window has grown to about a quarter
// of the window (kPrefetchWindowShare); a tap asks for it at once, in parallel with the glide, and
// the screen opens when both the glide and the document are done. A URL is fetched through
// ScreenDocuments (the loading ring turns from the tap); a file is read, and its model read, on a
// worker through ScreenFilesAhead.
//
// A seamless jump whose target document is known shows that screen inside its target rectangle
// once the document is there and the rectangle fills about a quarter of the window, and zooming on
// into the rectangle enters the screen without a cut (see JumpPreview); a tapped screen is left by
// zooming out the same way.
class Jump : public ZUINode {
  public:
    static Jump* create();
    ~Jump() override;
    bool init() override;

    // Local path or URL, depending on the owner scene (see the class comment).
    void setNormalImage(std::string path);
    void setSelectedImage(std::string path);

    // Listens to touches only while near the view (or pressed), so that a touch on a screen of
    // thousands of jumps goes to the few that can be under it. On a remote screen, near the view:
    // fetches the normal image, and listens for the pointer coming over it until the highlight is
    // asked for.
    void onViewChanged(float zoom) override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    // The pointer moved (window points, as the mouse event carries them): over the normal image,
    // the highlight of a remote jump is asked for.
    void onMouseMove(engine::Event* event);

    // A jump can be focused once it has a hit area; the ring goes around its normal image, and
    // Enter or Space taps it: the glide to `_targetView`, then the screen opens.
    bool isFocusable() const override;
    engine::Rect focusBounds() const override;
    void activate() override;
    void onFocused() override { prefetchTargetDocument(); }
    // Its picture is here, or none is on its way (the mark of one on its way is not shown).
    bool showsWhatTheViewWants() const override { return !isInView() || !_placeholder.isShown(); }

    engine::Sprite* normalSprite() const { return _normalSprite; }
    engine::Sprite* selectedSprite() const { return _selectedSprite; }
    bool isPressed() const { return _pressed; }

    // The highlight's fade in and out.
    static constexpr float kHighlightFadeSeconds = 0.25f;
    // A jump in view whose picture covers this share of the window asks for its document.
    static constexpr float kPrefetchWindowShare = 0.25f;

    // Where the screen document that `_screenCreator` opens is, asked when needed (the address may
    // depend on settings read then): a URL it fetches, or with `DocumentSource::File` a file
    // location (see DataPaths.h) it reads.
    using DocumentAddress = std::function<std::string()>;
    enum class DocumentSource { Http, File };
    void setTargetDocument(DocumentAddress address, DocumentSource source = DocumentSource::Http);
    std::string targetDocument() const { return _targetDocument ? _targetDocument() : std::string(); }
    DocumentSource targetDocumentSource() const { return _targetSource; }

    engine::Rect _targetView;
    SceneCreator _screenCreator;
    // A seamless jump's screen grows out of it as the view zooms in and hands the view back to
    // where it was before the tap when it closes; one that is not behaves as a plain opened screen.
    bool _seamless = true;

    // The screen seen through the target rectangle, or entered from it; null when there is none.
    const JumpPreview* preview() const { return _preview.get(); }
    // At most this many screens are seen through the jumps of one screen (or joined to it) at once.
    static constexpr std::size_t kMaxPortalsPerScreen = 3;

  protected:
    Jump() = default;

  private:
    enum class ImageRole { Normal, Selected };
    struct RemoteImage {
        std::string url;
        bool requested = false;
    };

    void setImage(ImageRole role, std::string path);
    // Places a loaded sprite in its role: with `localZOrder` for images read from files, in arrival
    // order (z-order 0) for downloads.
    void adoptSprite(ImageRole role, engine::Sprite* sprite, std::optional<int> localZOrder);
    // What a tap does: the view glides onto the target, then the target screen opens.
    void tap();
    void openTargetScreen();
    void prefetchTargetDocument();
    // While the document waits to be asked for, the zooms at which the picture may cover
    // kPrefetchWindowShare are the jump's zoom boundaries, and coming into view is news to it.
    void updatePrefetchBoundary();
    // The document waits to be asked for, and the picture's part in the window covers
    // kPrefetchWindowShare of it.
    bool coversPrefetchShare() const;
    void fetchDueImages();
    void updateTouchListening();
    void updateHoverListening();
    // Asks for the remote highlight if it is known, not asked for yet and the jump can be pressed.
    void fetchHighlight();
    bool containsWindowPoint(const engine::Vec2& windowPoint) const;
    void fetchImage(ImageRole role);

    engine::Sprite* _normalSprite = nullptr;
    engine::Sprite* _selectedSprite = nullptr;
    engine::Vec2 _touchStart;
    // Where the jump was on the window at the press: a release is judged against it as well, so a
    // drag that carried the jump along under the finger is no tap.
    engine::AffineTransform _windowToNodeAtPress;
    bool _pressed = false;
    // Registered with the dispatcher from `init` on, except while the jump is away from the view.
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;
    bool _listening = false;
    // Registered only while a remote highlight waits to be asked for and the jump is near the view.
    engine::EventListenerMouse* _hoverListener = nullptr;
    bool _hoverListening = false;
    // Told by the scene that it is more than one window from the view.
    bool _awayFromView = false;
    // Where a remote normal image will be, until it has come or its bytes did not decode; a
    // transfer that fails leaves the mark where the picture was to be.
    void showPlaceholder();
    void removePlaceholder();
    PicturePlaceholder _placeholder;
    RemoteImage _remoteNormal;
    RemoteImage _remoteSelected;
    DocumentAddress _targetDocument;
    DocumentSource _targetSource = DocumentSource::Http;
    bool _targetPrefetched = false;
    // The ring of a tap's document turns from the tap until the screen's own fetch takes over.
    std::shared_ptr<LoadingStatus::Fetch> _tapFetch;

    // Where the target document comes from (JumpDocuments.cpp): asked for ahead of need or for a
    // tap, whether it is here or on its way, and its model when it is (the failure hears nothing
    // more: the tap tells what went wrong).
    enum class DocumentNeed { Ahead, Tap };
    void askForTargetDocument(DocumentNeed need);
    bool targetDocumentHereOrOnItsWay() const;
    using ModelArrival = std::function<void(const std::shared_ptr<const ScreenModel>& model)>;
    void requestTargetModel(ModelArrival arrival, std::function<void()> failure);

    // Seeing the target screen through the jump and entering it by zooming (JumpSeamless.cpp).
    bool seesThrough() const;
    void updatePreview();
    void buildPreview(const ScreenModel& model, const std::string& address);
    JumpPreview::Hooks previewHooks();
    // A tap's way to the target screen that leaves it joined to this jump; false when the jump
    // opens it the plain way.
    bool openSeamlessly();
    // The same for a target document of a file; false for a file that cannot be read, whose
    // screen opens the plain way.
    bool openFileSeamlessly();
    // Joins the screen a tap opened (pushed already) to this jump, so that zooming out leaves it.
    void joinOpenedScreen(Navigate2D* screen, const engine::Rect& returnView);
    // The zoom from which the target rectangle fills about a quarter of the window; 0 for a jump
    // that shows no screen through it.
    float previewZoomBoundary() const;
    std::unique_ptr<JumpPreview> _preview;
    bool _previewAsked = false;
    // The view has been where the target was too small to be seen through.
    bool _previewArmed = false;
    // Taps whose glide is on its way to opening the screen (zooming in may enter it first).
    std::size_t _pendingOpens = 0;
    std::optional<engine::Rect> _tapReturnView;
};

// The factory registered under "jump". Requires "image_normal" (string), "target_view" (a
// rectangle object) and numeric "x" and "y"; takes "image_selected" and "screen_path" when they are
// strings. On a screen read from a file, image paths get the data folder in front and a
// "screen_path" beginning with "http" is fetched unchanged while any other opens a file in the
// data folder; on a remote screen every path is a URL used unchanged. An unusable object creates
// nothing.
void createJumpWidget(const rapidjson::Value& object, WidgetContext& context);

}  // namespace velnorzui::widgets
