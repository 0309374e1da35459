#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Sprite.h"
#include "navigation/ZUINode.h"
#include "rapidjson/document.h"
#include "widgets/PicturePlaceholder.h"

namespace velnorzui {
class Navigate2D;
class WidgetContext;
struct CallData;
}  // namespace velnorzui

namespace velnorzui::widgets {

// One image of an image sequence: its sprite (a child of the widget) and the zoom at which it is
// meant to be seen.
struct ScaledImage {
    engine::Sprite* sprite = nullptr;
    float targetScale = 0.0f;
};

// A picture at the level of detail that suits the zoom: several images of the same place, each
// tagged with a target scale, of which the one closest to the zoom is shown; when another one
// becomes closest the widget cross-fades to it in one second. The images are children of the
// widget, centred on its origin, invisible (opacity 0) until chosen; `_images` holds them in the
// order they became available, which decides ties (the earlier wins).
//
// Images load from files of the data folder on a screen read from a file, and over HTTP when the
// owner scene came over HTTP; the owner scene decides at the moment an image is added. A remote
// widget fetches nothing until it is near the view; then it fetches the level the zoom calls for
// (all levels of that target scale) and, ahead of need, the next closer one (the next larger
// target scale), and so on as the zoom moves; levels above its smallest target scale only once
// it is in view. The choice runs over the images that have arrived,
// so until the level the zoom calls for is here the closest arrived one stays shown. Fetches follow
// the view: a level still on its way when the widget goes away from the view is dropped (and asked
// for again when it comes back), and a remote widget that goes away keeps only the coarsest of its
// arrived levels; the finer ones come back (from the cache) when it is near again, so memory
// follows what is near the view, not what was ever seen. Until the first level of a remote widget
// is here, a soft fill marks where the picture will be (see showPlaceholder).
class StaticImages : public ZUINode {
  public:
    using ImageList = std::vector<std::pair<float, std::string>>;

    // Adds the (target scale, path) pairs in order; with no owner scene yet they load from files
    // and nothing is chosen until the widget is attached.
    static StaticImages* create(ImageList images);

    // A file path (already with its folder) or, on a remote screen, a URL. An image that cannot be
    // loaded is left out.
    void addImage(std::string path, float targetScale);

    // Chooses the image for `zoom` among the arrived ones (cheap, and nothing when the choice
    // stays the same); on a remote screen, near the view, also fetches the levels `zoom` wants.
    void onViewChanged(float zoom) override;
    // Makes the choice for the owner scene's current zoom.
    void onAttached() override;
    // In view, no level asked for is still on its way.
    bool showsWhatTheViewWants() const override;

    engine::Sprite* shownSprite() const { return _shownSprite; }
    const std::vector<ScaledImage>& images() const { return _images; }
    // Remote levels asked for so far (document order).
    std::size_t requestedLevelCount() const;

    static constexpr float kCrossFadeSeconds = 1.0f;
    // The side of the mark of a picture on its way, in screen points at the zoom its first level
    // is meant to be seen at.
    static constexpr float kPlaceholderPoints = 96.0f;
    // Whether the mark of a picture on its way is shown, and the layer that draws it.
    const PicturePlaceholder& placeholder() const { return _placeholder; }

  protected:
    StaticImages() = default;

  private:
    // A level of a remote widget, known from the document, whether or not it has arrived.
    struct RemoteLevel {
        std::string url;
        float targetScale = 0.0f;
        bool requested = false;
        bool arrived = false;
    };

    void chooseImage(float zoom);
    // Asks for the levels the zoom calls for that have not been asked for yet.
    void fetchWantedLevels(float zoom);
    void fetchLevel(std::size_t level);
    int coarserScaleCount(float targetScale) const;
    // Away from the view: the levels finer than the coarsest arrived one go, and fetches still on
    // their way are looked at again (they are dropped unless nearly done).
    void releaseDetail();
    float overviewScale() const;
    // The zooms at which the choice among the arrived images, or the levels wanted, change.
    void updateZoomBoundaries();
    void addLocalImage(const std::string& path, float targetScale);
    void addRemoteImage(const std::string& url, float targetScale);
    // Places a loaded sprite, invisible, and brings the choice up to date.
    void adoptSprite(engine::Sprite* sprite, float targetScale);
    float currentZoom() const;
    // The picture's size is known only once a level is here: the mark is a square of
    // kPlaceholderPoints at the first level's target scale, centred where the images will be.
    void showPlaceholder(float targetScale);
    bool hasLevelOnItsWay() const;
    void removePlaceholder();

    engine::Sprite* _shownSprite = nullptr;
    std::vector<ScaledImage> _images;
    std::vector<RemoteLevel> _remoteLevels;
    PicturePlaceholder _placeholder;
};

// The factory registered under "image": requires a non-empty "images" array whose every element
// has a numeric "target_scale" and a string "image_path", and numeric "x" and "y"; one bad element
// rejects the widget. On a screen read from a file each path is taken inside the data folder and
// one that could leave it is skipped; on a remote screen each is a URL used unchanged.
void createImageWidget(const rapidjson::Value& object, WidgetContext& context);

}  // namespace velnorzui::widgets
