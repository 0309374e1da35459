#include "screens/ScreenBuilder.h"

#include <cmath>
#include <limits>

#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "screens/DocumentParser.h"
#include "screens/LocalImagePreload.h"
#include "widgets/Jump.h"
#include "widgets/StaticImages.h"
#include "widgets/ZUILabel.h"
#include "widgets/ZUINode.h"

namespace velnorzui {

std::map<std::string, WidgetFactory> widgetFactories;

namespace {

bool widgetFactoriesRegistered = false;

// The member's value when the object has one of that name (the first, when there are several).
const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() ? &member->value : nullptr;
}

const rapidjson::Value* findNumber(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = findMember(object, name);
    return value != nullptr && value->IsNumber() ? value : nullptr;
}

bool isFinite(const engine::Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

// A limit must enclose something: one without a positive, finite size bounds nothing.
bool isUsableLimit(const engine::Rect& rect) {
    return isFinite(rect) && rect.size.width > 0.0f && rect.size.height > 0.0f;
}

// [SECTION] Document keys ---------------------------------------------------------------------------

void applyBackgroundColor(const rapidjson::Value& root, Navigate2D* scene) {
    const rapidjson::Value* colour = findMember(root, "background_color");
    if (colour == nullptr || !colour->IsObject()) {
        return;
    }
    const rapidjson::Value* red = findMember(*colour, "r");
    const rapidjson::Value* green = findMember(*colour, "g");
    const rapidjson::Value* blue = findMember(*colour, "b");
    if (red == nullptr || !red->IsUint() || green == nullptr || !green->IsUint() || blue == nullptr ||
        !blue->IsUint()) {
        return;
    }
    scene->backgroundColor = engine::Color3B(static_cast<std::uint8_t>(red->GetUint() & 0xffu),
                                             static_cast<std::uint8_t>(green->GetUint() & 0xffu),
                                             static_cast<std::uint8_t>(blue->GetUint() & 0xffu));
}

void applyViewport(const rapidjson::Value& root, Navigate2D* scene) {
    const rapidjson::Value* viewport = findMember(root, "viewport");
    if (viewport == nullptr || !viewport->IsObject()) {
        return;
    }
    try {
        const engine::Rect rect = readRect(*viewport);
        // A view that cannot be computed with is no view to start on or to come back to.
        if (!isFinite(rect)) {
            return;
        }
        scene->setViewRect(rect);
        scene->initialViewRect = rect;
    } catch (const RectFormatError&) {
    }
}

void applyViewportLimit(const rapidjson::Value& root, Navigate2D* scene) {
    const rapidjson::Value* limit = findMember(root, "viewport_limit");
    if (limit == nullptr || !limit->IsObject()) {
        return;
    }
    try {
        const engine::Rect rect = readRect(*limit);
        if (isUsableLimit(rect)) {
            scene->viewportLimit = std::make_unique<engine::Rect>(rect);
        }
    } catch (const RectFormatError&) {
    }
}

void createWidgets(const rapidjson::Value& root, Navigate2D* scene) {
    const rapidjson::Value* widgets = findMember(root, "widgets");
    if (widgets == nullptr || !widgets->IsArray()) {
        return;
    }
    for (rapidjson::SizeType index = 0; index < widgets->Size(); ++index) {
        createWidget((*widgets)[index], scene);
    }
}

}  // namespace

const char* RectFormatError::what() const noexcept {
    return "rectangle object without numeric x, y, width and height";
}

// [SECTION] Building --------------------------------------------------------------------------------

Navigate2D* buildScreen(const char* text, bool remote) {
    if (!widgetFactoriesRegistered) {
        registerWidgetFactories();
        widgetFactoriesRegistered = true;
    }
    rapidjson::Document document;
    parseDocument(text, document);

    Navigate2D* scene = Navigate2D::create();
    // Without its picture the cursor stays off rather than following the mouse as nothing.
    if (engine::Sprite* cursor = engine::Sprite::create("cursor.png")) {
        scene->cursorSprite = cursor;
        scene->addChild(cursor, kCursorZOrder);
        scene->cursorEnabled = true;
    }
    scene->isRemote = remote;

    if (document.IsObject()) {
        applyBackgroundColor(document, scene);
        applyViewport(document, scene);
        applyViewportLimit(document, scene);
        if (!remote) {
            preloadLocalImages(document);
        }
        createWidgets(document, scene);
    }
    scene->createToolbar();
    return scene;
}

void createWidget(const rapidjson::Value& element, Navigate2D* scene) {
    if (!element.IsObject()) {
        return;
    }
    const rapidjson::Value* type = findMember(element, "widget");
    if (type == nullptr || !type->IsString()) {
        return;
    }
    const auto factory = widgetFactories.find(std::string(type->GetString(), type->GetStringLength()));
    if (factory == widgetFactories.end()) {
        return;
    }
    factory->second(element, scene);
}

float readFloat(const rapidjson::Value& number) {
    const double value = number.GetDouble();
    // Converting a double outside the float range is undefined; say what it means instead.
    if (value > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -static_cast<double>(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

engine::Rect readRect(const rapidjson::Value& object) {
    const rapidjson::Value* x = findNumber(object, "x");
    if (x == nullptr) {
        throw RectFormatError();
    }
    const rapidjson::Value* y = findNumber(object, "y");
    if (y == nullptr) {
        throw RectFormatError();
    }
    const rapidjson::Value* width = findNumber(object, "width");
    if (width == nullptr) {
        throw RectFormatError();
    }
    const rapidjson::Value* height = findNumber(object, "height");
    if (height == nullptr) {
        throw RectFormatError();
    }
    return engine::Rect(readFloat(*x), readFloat(*y), readFloat(*width), readFloat(*height));
}

void applyWidgetProperties(ZUINode* widget, const rapidjson::Value& object, Navigate2D* scene) {
    const rapidjson::Value* x = findNumber(object, "x");
    const rapidjson::Value* y = findNumber(object, "y");
    if (x != nullptr && y != nullptr) {
        const float positionX = readFloat(*x);
        const float positionY = readFloat(*y);
        if (std::isfinite(positionX) && std::isfinite(positionY)) {
            widget->setPosition(positionX, positionY);
        }
    }
    if (const rapidjson::Value* scale = findNumber(object, "scale")) {
        if (const float factor = readFloat(*scale); std::isfinite(factor)) {
            widget->setScale(factor);
        }
    }
    if (const rapidjson::Value* rotation = findNumber(object, "rotation")) {
        if (const float degrees = readFloat(*rotation); std::isfinite(degrees)) {
            widget->setRotation(degrees);
        }
    }
    attachWidget(widget, scene);
}

void registerWidgetFactories() {
    widgetFactories.emplace("label", &widgets::createLabelWidget);
    widgetFactories.emplace("image", &widgets::createImageWidget);
    widgetFactories.emplace("jump", &widgets::createJumpWidget);
}

}  // namespace velnorzui
