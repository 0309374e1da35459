#include "screens/ScreenBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "screens/DataPaths.h"
#include "screens/DocumentParser.h"
#include "screens/DocumentReport.h"
#include "screens/LocalImagePreload.h"
#include "screens/RemoteScreens.h"
#include "screens/WidgetContext.h"

namespace velnorzui {

namespace {

// [SECTION] Document keys ---------------------------------------------------------------------------

// A colour component is a whole number; only its low 8 bits count.
bool readComponent(const rapidjson::Value& colour, const char* name, DocumentReport* report,
                   std::uint8_t& component) {
    const rapidjson::Value* value = findMember(colour, name);
    if (value == nullptr || !value->IsUint()) {
        if (report != nullptr) {
            const std::string found = value == nullptr ? "missing" : std::string(describeType(*value));
            report->skipped(
                value != nullptr ? value : &colour,
                "background_color skipped: \"" + std::string(name) + "\" is " +
                    (value != nullptr && value->IsNumber() ? "not a whole number from 0 up" : found) +
                    ", expected a whole number from 0 to 255");
        }
        return false;
    }
    component = static_cast<std::uint8_t>(value->GetUint() & 0xffu);
    if (report != nullptr && value->GetUint() > 0xffu) {
        report->skipped(value, "background_color \"" + std::string(name) + "\" is " +
                                   std::to_string(value->GetUint()) + ", above 255: its low 8 bits (" +
                                   std::to_string(component) + ") are used");
    }
    return true;
}

void applyBackgroundColor(const rapidjson::Value& root, Navigate2D* scene, DocumentReport* report) {
    const rapidjson::Value* colour = optionalMember(root, "background_color", JsonType::Object, report);
    if (colour == nullptr) {
        return;
    }
    reportUnknownMembers(*colour, {"r", "g", "b"}, report);
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    if (readComponent(*colour, "r", report, red) && readComponent(*colour, "g", report, green) &&
        readComponent(*colour, "b", report, blue)) {
        scene->backgroundColor = engine::Color3B(red, green, blue);
    }
}

// A rectangle key of the document; nothing when it is absent or unusable (reported).
std::optional<engine::Rect> readRectKey(const rapidjson::Value& root, const char* name,
                                        DocumentReport* report) {
    const rapidjson::Value* object = optionalMember(root, name, JsonType::Object, report);
    if (object == nullptr) {
        return std::nullopt;
    }
    try {
        const engine::Rect rect = readRect(*object, report, (std::string(name) + " ignored").c_str());
        if (!isFiniteRect(rect)) {
            if (report != nullptr) {
                report->skipped(object, std::string(name) + " is out of range for a float and is ignored");
            }
            return std::nullopt;
        }
        return rect;
    } catch (const RectFormatError&) {
        return std::nullopt;
    }
}

void applyViewport(const rapidjson::Value& root, Navigate2D* scene, DocumentReport* report) {
    // A view that cannot be computed with is no view to start on or to come back to.
    const std::optional<engine::Rect> rect = readRectKey(root, "viewport", report);
    if (!rect) {
        return;
    }
    if (report != nullptr && !hasUsableSize(*rect)) {
        report->skipped(findMember(root, "viewport"),
                        "viewport without a positive width and height: the view does not move there");
    }
    scene->setViewRect(*rect);
    scene->initialViewRect = *rect;
}

void applyViewportLimit(const rapidjson::Value& root, Navigate2D* scene, DocumentReport* report) {
    // A limit must enclose something: one without a positive, finite size bounds nothing.
    const std::optional<engine::Rect> rect = readRectKey(root, "viewport_limit", report);
    if (!rect) {
        return;
    }
    if (!hasUsableSize(*rect)) {
        if (report != nullptr) {
            report->skipped(
                findMember(root, "viewport_limit"),
                "viewport_limit without a positive width and height bounds nothing and is ignored");
        }
        return;
    }
    scene->viewportLimit = std::make_unique<engine::Rect>(*rect);
}

void createWidgets(const rapidjson::Value& root, WidgetContext& context) {
    const rapidjson::Value* widgets = optionalMember(root, "widgets", JsonType::Array, context.report());
    if (widgets == nullptr) {
        return;
    }
    for (const rapidjson::Value& element : widgets->GetArray()) {
        createWidget(element, context);
    }
}

SceneCreator openLinkedScreen(const ScreenLink& link) {
    return [location = link.location, remote = link.remote]() { return openScreen(location, remote); };
}

void reportParseFailure(const char* text, const ParseFailure& failure, DocumentReport& report) {
    DocumentPositions lines(text);
    report.failedToParse(lines.atOffset(failure.offset), failure.message);
    report.setPositions(std::move(lines));
}

}  // namespace

// [SECTION] Building --------------------------------------------------------------------------------

namespace {

constexpr std::array<const char*, 4> kScreenKeys = {"background_color", "viewport", "viewport_limit",
                                                    "widgets"};

// An object at the root with at least one of a screen's keys, or none at all (an empty screen).
// Another JSON answer (an error object of some web service, say) is no screen.
bool isScreenDocument(const rapidjson::Document& document) {
    if (!document.IsObject() || document.ObjectEmpty()) {
        return document.IsObject();
    }
    return std::any_of(kScreenKeys.begin(), kScreenKeys.end(),
                       [&document](const char* key) { return document.HasMember(key); });
}

// `documentAddress` is the URL of a fetched document or the location of a file's.
Navigate2D* buildScene(const char* text, bool remote, const std::string& documentAddress,
                       DocumentReport* report, bool* documentRead) {
    rapidjson::Document document;
    ParseFailure failure;
    const bool parsed = parseDocument(text, document, report != nullptr ? &failure : nullptr);
    if (report != nullptr) {
        if (parsed) {
            report->setPositions(DocumentPositions(text, document));
        } else {
            reportParseFailure(text, failure, *report);
        }
    }
    // The document names the same few files for many widgets: each is judged once per build.
    const DataFolderVerdictScope verdictScope;

    Navigate2D* scene = Navigate2D::create();
    // Without its picture there is no cursor sprite, and the system pointer stays in its place.
    if (engine::Sprite* cursor = engine::Sprite::create("cursor.png", engine::TextureFilter::Exact)) {
        scene->cursorSprite = cursor;
        scene->addChild(cursor, kCursorZOrder);
        scene->cursorEnabled = true;
    }
    scene->isRemote = remote;

    if (documentRead != nullptr) {
        *documentRead = isScreenDocument(document);
    }
    if (document.IsObject()) {
        reportUnknownMembers(
            document, {"background_color", "viewport", "viewport_limit", "seamless", "widgets"}, report);
        applyBackgroundColor(document, scene, report);
        applyViewport(document, scene, report);
        applyViewportLimit(document, scene, report);
        if (!remote) {
            preloadLocalImages(document, dataFolderOf(documentAddress));
        }
        WidgetContext context(scene, &openLinkedScreen, report, documentAddress);
        context.setSeamless(optionalFlag(document, "seamless", true, report));
        createWidgets(document, context);
    } else if (parsed && report != nullptr) {
        report->skipped(&document, "the root is an array, not an object: nothing is read from it");
    }
    scene->createToolbar();
    return scene;
}

}  // namespace

Navigate2D* buildScreen(const char* text, bool remote, DocumentReport* report) {
    return buildScene(text, remote, std::string(), report, nullptr);
}

Navigate2D* buildFileScreen(const char* text, const std::string& location, DocumentReport* report) {
    return buildScene(text, false, location, report, nullptr);
}

Navigate2D* buildFetchedScreen(const char* text, const std::string& documentUrl, DocumentReport* report,
                               bool* documentRead) {
    return buildScene(text, true, documentUrl, report, documentRead);
}

void createWidget(const rapidjson::Value& element, WidgetContext& context) {
    DocumentReport* report = context.report();
    if (!element.IsObject()) {
        if (report != nullptr) {
            report->skipped(&element, std::string("widget element skipped: it is ") + describeType(element) +
                                          ", expected an object");
        }
        return;
    }
    if (!hasRequiredMembers(element, "widget element", {{"widget", JsonType::String}}, report)) {
        if (report != nullptr && findMember(element, "widget") == nullptr) {
            for (const auto& member : element.GetObject()) {
                if (nearestKnownName(stringOf(member.name), {"widget"})) {
                    report->skipped(&member.name, "unknown key \"" + stringOf(member.name) +
                                                      "\"; did you mean \"widget\"?");
                }
            }
        }
        return;
    }
    const rapidjson::Value& type = *findMember(element, "widget");
    const auto factory = widgetFactories().find(stringOf(type));
    if (factory == widgetFactories().end()) {
        if (report != nullptr) {
            std::vector<std::string> types;
            for (const auto& entry : widgetFactories()) {
                types.push_back(entry.first);
            }
            std::string message = "widget element skipped: unknown widget type \"" + stringOf(type) + "\"";
            if (const std::optional<std::string> nearest = nearestKnownName(stringOf(type), types)) {
                message += "; did you mean \"" + *nearest + "\"?";
            }
            report->skipped(&type, message);
        }
        return;
    }
    factory->second(element, context);
}

void createWidget(const rapidjson::Value& element, Navigate2D* scene) {
    WidgetContext context(scene, &openLinkedScreen);
    createWidget(element, context);
}

}  // namespace velnorzui
