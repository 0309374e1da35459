#include "widgets/StaticImages.h"

#include <cmath>

#include "engine/actions/Action.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "net/ImageCompletion.h"
#include "screens/DataPaths.h"
#include "screens/ScreenBuilder.h"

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

void createImageWidget(const rapidjson::Value& object, Navigate2D* scene) {
    const auto images = object.FindMember("images");
    if (images == object.MemberEnd() || !images->value.IsArray() || images->value.Empty()) {
        return;
    }
    const auto x = object.FindMember("x");
    const auto y = object.FindMember("y");
    if (x == object.MemberEnd() || !x->value.IsNumber() || y == object.MemberEnd() || !y->value.IsNumber()) {
        return;
    }
    // Copied out before anything is created: one bad element rejects the whole widget.
    StaticImages::ImageList list;
    list.reserve(images->value.Size());
    for (const rapidjson::Value& element : images->value.GetArray()) {
        if (!element.IsObject()) {
            return;
        }
        const auto targetScale = element.FindMember("target_scale");
        const auto path = element.FindMember("image_path");
        if (targetScale == element.MemberEnd() || !targetScale->value.IsNumber() ||
            path == element.MemberEnd() || !path->value.IsString()) {
            return;
        }
        list.emplace_back(readFloat(targetScale->value),
                          std::string(path->value.GetString(), path->value.GetStringLength()));
    }

    StaticImages* widget = StaticImages::create({});
    applyWidgetProperties(widget, object, scene);
    for (auto& [targetScale, path] : list) {
        if (scene->isRemote) {
            widget->addImage(std::move(path), targetScale);
        } else if (std::optional<std::string> file = dataFolderPath(path)) {
            widget->addImage(std::move(*file), targetScale);
        }
    }
}

}  // namespace velnorzui::widgets
