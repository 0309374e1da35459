#include "widgets/StaticImages.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/actions/Action.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "net/ImageCompletion.h"
#include "screens/DocumentReport.h"
#include "screens/DocumentValues.h"
#include "screens/WidgetContext.h"

namespace velnorzui::widgets {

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
    onViewChanged(currentZoom());
}

float StaticImages::currentZoom() const {
    return _ownerScene->contentLayer->getScale();
}

void StaticImages::adoptSprite(engine::Sprite* sprite, float targetScale) {
    sprite->setPosition(0.0f, 0.0f);
    sprite->setOpacity(0);
    addChild(sprite);
    _images.push_back(ScaledImage{sprite, targetScale});
    if (_ownerScene != nullptr) {
        onViewChanged(currentZoom());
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

// The image is queued on this widget's own screen even while another covers it, and appears when
// the user comes back; the fetch watches widget and scene, so a screen closed meanwhile is left
// alone.
void StaticImages::addRemoteImage(const std::string& url, float targetScale) {
    fetchWidgetImage(url, this, targetScale, [](CallData* record) {
        auto* widget = static_cast<StaticImages*>(record->widget);
        if (engine::Sprite* sprite = createSpriteFromRecord(*record)) {
            widget->adoptSprite(sprite, record->targetScale);
        }
    });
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
