#include "widgets/StaticImages.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/actions/Action.h"
#include "navigation/Navigate2D.h"
#include "screens/DocumentReport.h"
#include "screens/DocumentValues.h"
#include "screens/WidgetContext.h"
#include "widgets/WidgetImageRequests.h"

namespace velnorzui::widgets {

namespace {
// Below every image.
constexpr int kPlaceholderZOrder = -1;
}  // namespace

// [SECTION] Creation and choice ---------------------------------------------------------------------

StaticImages* StaticImages::create(ImageList images) {
    auto* widget = new StaticImages();
    widget->autorelease();
    for (auto& [targetScale, path] : images) {
        widget->addImage(std::move(path), targetScale);
    }
    return widget;
}

void StaticImages::onViewChanged(float zoom) {
    if (!_remoteLevels.empty() && !isNearView()) {
        releaseDetail();
    }
    chooseImage(zoom);
    if (!_remoteLevels.empty() && isNearView()) {
        fetchWantedLevels(zoom);
    }
}

void StaticImages::chooseImage(float zoom) {
    if (_images.empty()) {
        return;
    }
    const ScaledImage* best = &_images.front();
    float bestDistance = std::fabs(best->targetScale - zoom);
    for (const ScaledImage& image : _images) {
        const float distance = std::fabs(image.targetScale - zoom);
        if (distance < bestDistance) {
            best = &image;
            bestDistance = distance;
        }
    }
    if (_shownSprite == nullptr) {
        best->sprite->setOpacity(255);
        _shownSprite = best->sprite;
        return;
    }
    if (best->sprite == _shownSprite) {
        return;
    }
    // Fades still running on either sprite go on; the newer ones start from where they are.
    _shownSprite->runAction(engine::FadeOut::create(kCrossFadeSeconds));
    best->sprite->runAction(engine::FadeIn::create(kCrossFadeSeconds));
    _shownSprite = best->sprite;
}

void StaticImages::onAttached() {
    updateZoomBoundaries();
    chooseImage(currentZoom());
}

float StaticImages::currentZoom() const {
    return _ownerScene->contentLayer->getScale();
}

void StaticImages::adoptSprite(engine::Sprite* sprite, float targetScale) {
    sprite->setPosition(0.0f, 0.0f);
    sprite->setOpacity(0);
    addChild(sprite);
    _images.push_back(ScaledImage{sprite, targetScale});
    // The first image is shown at once below, so the mark goes in the same frame.
    removePlaceholder();
    if (_ownerScene != nullptr) {
        updateZoomBoundaries();
        chooseImage(currentZoom());
    }
}

namespace {

// The zoom from which the next closer level is fetched ahead of need: halfway from the chosen
// level's scale to where the choice moves on to the closer one. Nearer the chosen level the user
// is as likely to zoom out as in, and a feed at rest would fetch every picture's next level.
float prefetchZoom(float chosenScale, float closerScale) {
    const float switchZoom = (chosenScale + closerScale) * 0.5f;
    return chosenScale + (switchZoom - chosenScale) * 0.5f;
}

}  // namespace

// Midpoints between neighbouring distinct target scales: of the arrived images, where the choice
// changes, and of all remote levels, where the wanted levels change; and for remote levels the
// zooms from which the next closer level is prefetched.
void StaticImages::updateZoomBoundaries() {
    std::vector<float> scales;
    scales.reserve(_images.size() + _remoteLevels.size());
    std::vector<float> boundaries;
    auto addMidpoints = [&boundaries](std::vector<float>& sorted) {
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            boundaries.push_back((sorted[i - 1] + sorted[i]) * 0.5f);
        }
    };
    for (const ScaledImage& image : _images) {
        scales.push_back(image.targetScale);
    }
    addMidpoints(scales);
    if (!_remoteLevels.empty()) {
        scales.clear();
        for (const RemoteLevel& level : _remoteLevels) {
            scales.push_back(level.targetScale);
        }
        addMidpoints(scales);
        for (std::size_t i = 1; i < scales.size(); ++i) {
            boundaries.push_back(prefetchZoom(scales[i - 1], scales[i]));
        }
    }
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    if (boundaries != zoomBoundaries() || !declaresZoomBoundaries()) {
        setZoomBoundaries(std::move(boundaries));
    } else {
        contentBoundsChanged();
    }
}

// [SECTION] Loading images --------------------------------------------------------------------------

void StaticImages::addImage(std::string path, float targetScale) {
    if (_ownerScene != nullptr && _ownerScene->isRemote) {
        addRemoteImage(path, targetScale);
    } else {
        addLocalImage(path, targetScale);
    }
}

void StaticImages::addLocalImage(const std::string& path, float targetScale) {
    if (engine::Sprite* sprite = engine::Sprite::create(path)) {
        adoptSprite(sprite, targetScale);
    }
}

// [SECTION] Images over HTTP ------------------------------------------------------------------------

// A level is only remembered here; it is fetched once the widget is near the view and the zoom
// wants it (see fetchWantedLevels).
void StaticImages::addRemoteImage(const std::string& url, float targetScale) {
    if (_remoteLevels.empty() && _images.empty()) {
        showPlaceholder(targetScale);
    }
    _remoteLevels.push_back(RemoteLevel{url, targetScale, false});
    setWaitsForView(_remoteLevels.size() > 1);
    updateZoomBoundaries();
    if (isNearView()) {
        fetchWantedLevels(currentZoom());
    }
}

// The level the zoom chooses (the first of the closest, as in the choice among arrived images),
// every level of the same target scale, and, once the zoom is on its way there (prefetchZoom),
// the levels of the next larger target scale, which the zoom reaches next when the user zooms in.
// Levels above the widget's smallest target scale are detail: they are fetched only while the
// widget is in view, so of a large picture cut into tiles only the tiles on the screen come, and
// a feed's close-ups only for the pictures looked at; the overview comes while the widget is near.
float StaticImages::overviewScale() const {
    float smallest = _remoteLevels[0].targetScale;
    for (const RemoteLevel& level : _remoteLevels) {
        smallest = std::min(smallest, level.targetScale);
    }
    return smallest;
}

void StaticImages::fetchWantedLevels(float zoom) {
    const float overviewScale = this->overviewScale();
    const bool inView = isInView();
    const auto wanted = [this, overviewScale, inView](std::size_t i, float scale) {
        const RemoteLevel& level = _remoteLevels[i];
        return !level.requested && level.targetScale == scale && (inView || scale == overviewScale);
    };
    std::size_t chosen = 0;
    float chosenDistance = std::fabs(_remoteLevels[0].targetScale - zoom);
    for (std::size_t i = 1; i < _remoteLevels.size(); ++i) {
        const float distance = std::fabs(_remoteLevels[i].targetScale - zoom);
        if (distance < chosenDistance) {
            chosen = i;
            chosenDistance = distance;
        }
    }
    const float chosenScale = _remoteLevels[chosen].targetScale;
    bool hasCloser = false;
    float closerScale = 0.0f;
    for (const RemoteLevel& level : _remoteLevels) {
        if (level.targetScale > chosenScale && (!hasCloser || level.targetScale < closerScale)) {
            closerScale = level.targetScale;
            hasCloser = true;
        }
    }
    // The chosen levels first, so that they are asked for before the prefetch.
    for (std::size_t i = 0; i < _remoteLevels.size(); ++i) {
        if (wanted(i, chosenScale)) {
            fetchLevel(i);
        }
    }
    const bool prefetch = hasCloser && zoom >= prefetchZoom(chosenScale, closerScale);
    for (std::size_t i = 0; prefetch && i < _remoteLevels.size(); ++i) {
        if (wanted(i, closerScale)) {
            fetchLevel(i);
        }
    }
    bool detailToCome = false;
    for (const RemoteLevel& level : _remoteLevels) {
        detailToCome = detailToCome || (!level.requested && level.targetScale != overviewScale);
    }
    setWaitsForView(detailToCome);
}

// The picture may be in the texture cache already, in which case it is adopted at once. The
// arrival runs only while this widget exists (and from its own scene's queue, also while another
// screen covers it, so the image appears when the user comes back).
void StaticImages::fetchLevel(std::size_t level) {
    _remoteLevels[level].requested = true;
    const float targetScale = _remoteLevels[level].targetScale;
    requestWidgetImage(
        _remoteLevels[level].url, this,
        [this, level, targetScale](engine::Texture2D* texture) {
            _remoteLevels[level].arrived = true;
            if (texture != nullptr) {
                adoptSprite(engine::Sprite::createWithTexture(texture), targetScale);
            } else if (_images.empty() && !hasLevelOnItsWay()) {
                // Its bytes were no picture: a picture that failed shows nothing, no mark either.
                removePlaceholder();
            }
        },
        [this, level] {
            _remoteLevels[level].requested = false;
            setWaitsForView(true);
        },
        coarserScaleCount(targetScale));
}

// How many distinct target scales lie below `targetScale`: the level's place from the coarsest.
int StaticImages::coarserScaleCount(float targetScale) const {
    int count = 0;
    for (std::size_t i = 0; i < _remoteLevels.size(); ++i) {
        const float scale = _remoteLevels[i].targetScale;
        bool firstOfItsScale = true;
        for (std::size_t j = 0; j < i && firstOfItsScale; ++j) {
            firstOfItsScale = _remoteLevels[j].targetScale != scale;
        }
        count += firstOfItsScale && scale < targetScale ? 1 : 0;
    }
    return count;
}

bool StaticImages::showsWhatTheViewWants() const {
    return !isInView() || !hasLevelOnItsWay();
}

bool StaticImages::hasLevelOnItsWay() const {
    for (const RemoteLevel& level : _remoteLevels) {
        if (level.requested && !level.arrived) {
            return true;
        }
    }
    return false;
}

void StaticImages::showPlaceholder(float targetScale) {
    const float side = kPlaceholderPoints / std::fabs(getScale() * targetScale);
    if (_placeholder.show(this, engine::Rect(-side / 2, -side / 2, side, side), kPlaceholderZOrder)) {
        contentBoundsChanged();
    }
}

void StaticImages::removePlaceholder() {
    if (_placeholder.remove()) {
        contentBoundsChanged();
    }
}

void StaticImages::releaseDetail() {
    bool onTheWay = false;
    for (const RemoteLevel& level : _remoteLevels) {
        onTheWay = onTheWay || (level.requested && !level.arrived);
    }
    if (onTheWay) {
        reviewImageRequestsSoon();
    }
    if (_images.empty()) {
        return;
    }
    // The coarsest level that has arrived stays, so that the picture is there at once when it is
    // near again; everything finer goes.
    float kept = _images.front().targetScale;
    for (const ScaledImage& image : _images) {
        kept = std::min(kept, image.targetScale);
    }
    bool released = false;
    for (RemoteLevel& level : _remoteLevels) {
        if (level.targetScale > kept && level.arrived) {
            level.requested = false;
            level.arrived = false;
            released = true;
        }
    }
    if (!released) {
        return;
    }
    auto detail = std::remove_if(_images.begin(), _images.end(), [this, kept](const ScaledImage& image) {
        if (image.targetScale <= kept) {
            return false;
        }
        if (image.sprite == _shownSprite) {
            _shownSprite = nullptr;
        }
        removeChild(image.sprite);
        return true;
    });
    _images.erase(detail, _images.end());
    // Out of sight: the kept level shows at once when the choice falls on it, without a fade.
    if (_shownSprite == nullptr) {
        for (const ScaledImage& image : _images) {
            image.sprite->stopAllActions();
            image.sprite->setOpacity(0);
        }
    }
    setWaitsForView(true);
    updateZoomBoundaries();
}

std::size_t StaticImages::requestedLevelCount() const {
    std::size_t count = 0;
    for (const RemoteLevel& level : _remoteLevels) {
        count += level.requested ? 1 : 0;
    }
    return count;
}

// [SECTION] Factory ---------------------------------------------------------------------------------

namespace {

// Reports the things about an image's levels that the program absorbs without a word.
void reportLevels(const rapidjson::Value& images, DocumentReport* report) {
    if (report == nullptr) {
        return;
    }
    std::vector<float> seen;
    for (const rapidjson::Value& element : images.GetArray()) {
        reportUnknownMembers(element, {"image_path", "target_scale"}, report);
        const rapidjson::Value& targetScale = *findMember(element, "target_scale");
        const float scale = readFloat(targetScale);
        if (!std::isfinite(scale)) {
            report->skipped(&targetScale, "\"target_scale\" is out of range for a float");
        } else if (std::find(seen.begin(), seen.end(), scale) != seen.end()) {
            report->skipped(&targetScale,
                            "two image levels with the same target scale: only one of them is ever shown");
        }
        seen.push_back(scale);
    }
}

}  // namespace

void createImageWidget(const rapidjson::Value& object, WidgetContext& context) {
    DocumentReport* report = context.report();
    if (!hasRequiredMembers(object, "image",
                            {{"images", JsonType::Array}, {"x", JsonType::Number}, {"y", JsonType::Number}},
                            report)) {
        return;
    }
    const rapidjson::Value& images = *findMember(object, "images");
    if (images.Empty()) {
        if (report != nullptr) {
            report->skipped(&images, "image skipped: \"images\" is empty");
        }
        return;
    }
    reportUnknownWidgetMembers(object, {"images"}, report);
    // Copied out before anything is created: one bad element rejects the whole widget.
    for (const rapidjson::Value& element : images.GetArray()) {
        if (!element.IsObject()) {
            if (report != nullptr) {
                report->skipped(&element, std::string("image skipped: an image level is ") +
                                              describeType(element) + ", expected an object");
            }
            return;
        }
        if (!hasRequiredMembers(element, "image",
                                {{"target_scale", JsonType::Number}, {"image_path", JsonType::String}},
                                report)) {
            return;
        }
    }
    reportLevels(images, report);

    if (context.readsOnly()) {
        reportWidgetProperties(object, report);
        for (const rapidjson::Value& element : images.GetArray()) {
            context.picturePath(*findMember(element, "image_path"));
        }
        return;
    }
    StaticImages* widget = StaticImages::create({});
    applyWidgetProperties(widget, object, context.scene(), report);
    for (const rapidjson::Value& element : images.GetArray()) {
        const float targetScale = readFloat(*findMember(element, "target_scale"));
        if (std::optional<std::string> path = context.picturePath(*findMember(element, "image_path"))) {
            widget->addImage(std::move(*path), targetScale);
        }
    }
}

}  // namespace velnorzui::widgets
