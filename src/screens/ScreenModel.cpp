/*
 * Turns the text of a screen document into a ScreenModel. Both readers at the end go through
 * `readModel`, which parses into the model's own document, judges the root, takes the screen's
 * values and then hands each element of "widgets" to its factory. The report pointer is null for a
 * quiet reading, so code that writes a finding checks it first, and the values kept are the same
 * either way. Widget elements point into the parsed document, which therefore has to stay in place
 * and unchanged once they are gathered.
 */
#include "screens/ScreenModel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "screens/DataPaths.h"
#include "screens/DocumentParser.h"
#include "screens/DocumentValues.h"
#include "screens/WidgetContext.h"

namespace velnorzui {

namespace {

// [SECTION] Document keys ---------------------------------------------------------------------------

// A colour component is a whole number; only its low 8 bits count.
bool readComponent(const rapidjson::Value& colour, const char* name, DocumentReport* report,
                   std::uint8_t& component) {
    // `IsUint` refuses negative numbers and also whole values written with a fraction, so 12.0
    // fails just as -1 does. For those the report says what is wrong with the number, since its
    // type name alone would not explain the refusal.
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
    // 300 becomes 44 (300 - 256). The reading still succeeds: the finding below tells of the
    // change, but the colour is kept.
    component = static_cast<std::uint8_t>(value->GetUint() & 0xffu);
    if (report != nullptr && value->GetUint() > 0xffu) {
        report->skipped(value, "background_color \"" + std::string(name) + "\" is " +
                                   std::to_string(value->GetUint()) + ", above 255: its low 8 bits (" +
                                   std::to_string(component) + ") are used");
    }
    return true;
}

// The colour comes whole or not at all: one unusable component drops it. The `&&` chain stops at
// the first failure, so a document with a bad "r" and a bad "g" has only "r" reported.
std::optional<engine::Color3B> readBackgroundColor(const rapidjson::Value& root, DocumentReport* report) {
    const rapidjson::Value* colour = optionalMember(root, "background_color", JsonType::Object, report);
    if (colour == nullptr) {
        return std::nullopt;
    }
    reportUnknownMembers(*colour, {"r", "g", "b"}, report);
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    if (readComponent(*colour, "r", report, red) && readComponent(*colour, "g", report, green) &&
        readComponent(*colour, "b", report, blue)) {
        return engine::Color3B(red, green, blue);
    }
    return std::nullopt;
}

// A rectangle key of the document; nothing when it is absent or unusable (reported).
std::optional<engine::Rect> readRectKey(const rapidjson::Value& root, const char* name,
                                        DocumentReport* report) {
    const rapidjson::Value* object = optionalMember(root, name, JsonType::Object, report);
    if (object == nullptr) {
        return std::nullopt;
    }
    // `readRect` throws on a malformed rectangle. The throw ends here and counts as an absent key,
    // so one bad rectangle does not cost the rest of the document.
    try {
        const engine::Rect rect = readRect(*object, report, (std::string(name) + " ignored").c_str());
        // 1e300 is a valid JSON number but does not fit a float, so a well-formed rectangle can
        // still be one that no view can use.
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

std::optional<engine::Rect> readViewport(const rapidjson::Value& root, DocumentReport* report) {
    // A view that cannot be computed with is no view to start on or to come back to.
    const std::optional<engine::Rect> rect = readRectKey(root, "viewport", report);
    if (rect && report != nullptr && !hasUsableSize(*rect)) {
        report->skipped(findMember(root, "viewport"),
                        "viewport without a positive width and height: the view does not move there");
    }
    // Returned even when its size is unusable, unlike the limit below, and a quiet reading does
    // not look at the size at all. Whoever moves a view to it has to check the size first.
    return rect;
}

std::optional<engine::Rect> readViewportLimit(const rapidjson::Value& root, DocumentReport* report) {
    // A limit must enclose something: one without a positive, finite size bounds nothing.
    const std::optional<engine::Rect> rect = readRectKey(root, "viewport_limit", report);
    // Checked with or without a report, because the result depends on it: here the value itself is
    // dropped, not just remarked on.
    if (rect && !hasUsableSize(*rect)) {
        if (report != nullptr) {
            report->skipped(
                findMember(root, "viewport_limit"),
                "viewport_limit without a positive width and height bounds nothing and is ignored");
        }
        return std::nullopt;
    }
    return rect;
}

// Any one of these marks an object as a screen. "seamless" is read as well but does not count
// here.
constexpr std::array<const char*, 4> kScreenKeys = {"background_color", "viewport", "viewport_limit",
                                                    "widgets"};

bool isScreenDocument(const rapidjson::Document& document) {
    // `ObjectEmpty` and `HasMember` may be called on an object only, so `IsObject` comes first. An
    // empty object is a screen with nothing on it; an array root is none.
    if (!document.IsObject() || document.ObjectEmpty()) {
        return document.IsObject();
    }
    return std::any_of(kScreenKeys.begin(), kScreenKeys.end(),
                       [&document](const char* key) { return document.HasMember(key); });
}

// [SECTION] Widgets ---------------------------------------------------------------------------------

enum class ReadingThread { Main, Worker };

void readWidgets(ScreenModel& model, const WidgetFactories& factories, DocumentReport* report,
                 ReadingThread thread) {
    const rapidjson::Value* widgets = optionalMember(model.document, "widgets", JsonType::Array, report);
    if (widgets == nullptr) {
        return;
    }
    // The context holds the address of the model's links, so what the factories find while reading
    // lands directly in the model, in document order.
    WidgetContext context(model.source.remote, report, model.source.documentUrl, &model.links);
    context.setSeamless(model.seamless);
    if (thread == ReadingThread::Worker) {
        // A worker must not use the path verdicts that the main thread keeps, so each path is
        // looked up anew.
        context.judgePathsAfresh();
    }
    for (const rapidjson::Value& element : widgets->GetArray()) {
        // An element without a usable type is passed over and the next one is read, so `widgets`
        // can be shorter than the document's array.
        if (const WidgetFactory* factory = findWidgetFactory(element, factories, report)) {
            // The lookup has already made sure that "widget" is there and is a string, so the
            // member can be dereferenced. The element's address stays good because the document
            // belongs to the model.
            model.widgets.push_back({stringOf(*findMember(element, "widget")), &element});
            (*factory)(element, context);
        }
    }
}

void reportParseFailure(const char* text, const ParseFailure& failure, DocumentReport& report) {
    DocumentPositions lines(text);
    // The place is looked up before `lines` is moved into the report.
    report.failedToParse(lines.atOffset(failure.offset), failure.message);
    report.setPositions(std::move(lines));
}

// [SECTION] Reading ---------------------------------------------------------------------------------

std::shared_ptr<const ScreenModel> readModel(const char* text, const ScreenSource& source,
                                             const WidgetFactories& factories, ModelDetail detail,
                                             ReadingThread thread) {
    // Made in place: the report's places and the widget elements point into the document.
    auto model = std::make_shared<ScreenModel>();
    // Set before the widgets are read: their context takes from it whether paths are URLs and
    // where relative links start.
    model->source = source;
    // The document names the same few files for many widgets: each is judged once per reading.
    std::optional<DataFolderVerdictScope> verdictScope;
    // Lives until this function returns, so it covers the reading of the widgets. A remote
    // document has no paths in the data folder to judge, and a worker stays away from what the
    // main thread keeps.
    if (!source.remote && thread == ReadingThread::Main) {
        verdictScope.emplace();
    }
    DocumentReport* report = detail == ModelDetail::Report ? &model->report : nullptr;
    ParseFailure failure;
    model->parsed = parseDocument(text, model->document, &failure);
    if (report != nullptr) {
        if (model->parsed) {
            // In place before the first finding is written, so that the findings below can be
            // given their lines.
            report->setPositions(DocumentPositions(text, model->document));
        } else {
            reportParseFailure(text, failure, *report);
        }
    }
    // This answer does not stop the reading: an object with none of a screen's keys still has its
    // members looked at below, and the caller decides by `isScreenDocument`.
    model->isScreenDocument = isScreenDocument(model->document);
    if (!model->parsed) {
        model->notAScreen =
            "not a screen document: at byte " + std::to_string(failure.offset) + ": " + failure.message;
    } else if (!model->isScreenDocument) {
        model->notAScreen = "not a screen document: it has none of a screen's keys";
    }
    const rapidjson::Document& document = model->document;
    if (document.IsObject()) {
        reportUnknownMembers(
            document, {"background_color", "viewport", "viewport_limit", "seamless", "widgets"}, report);
        model->background = readBackgroundColor(document, report);
        model->initialView = readViewport(document, report);
        model->viewLimit = readViewportLimit(document, report);
        // Must come before `readWidgets`, which passes it to the context as the default for the
        // jumps.
        model->seamless = optionalFlag(document, "seamless", true, report);
        readWidgets(*model, factories, report, thread);
    } else if (model->parsed && report != nullptr) {
        // Text that failed to parse has been reported already, hence the check of `parsed`.
        report->skipped(&document, "the root is an array, not an object: nothing is read from it");
    }
    // An estimate, made once the widgets and links are complete. `Size` counts the bytes handed
    // out by the allocator, not the capacity it has reserved, and the report's findings are left
    // out.
    model->bytes = sizeof(ScreenModel) + model->document.GetAllocator().Size() +
                   model->widgets.size() * sizeof(WidgetElement);
    for (const ScreenLink& link : model->links) {
        model->bytes += sizeof(ScreenLink) + link.location.size();
    }
    return model;
}

}  // namespace

std::shared_ptr<const ScreenModel> readScreenModel(const char* text, const ScreenSource& source,
                                                   const WidgetFactories& factories, ModelDetail detail) {
    return readModel(text, source, factories, detail, ReadingThread::Main);
}

std::shared_ptr<const ScreenModel> readScreenModelOnWorker(const char* text, const ScreenSource& source,
                                                           const WidgetFactories& factories) {
    // `Worker` leaves out the verdict scope and makes the context judge paths afresh; everything
    // else is shared with the main thread's reading.
    return readModel(text, source, factories, ModelDetail::Quiet, ReadingThread::Worker);
}

const WidgetFactory* findWidgetFactory(const rapidjson::Value& element, const WidgetFactories& factories,
                                       DocumentReport* report) {
    if (!element.IsObject()) {
        if (report != nullptr) {
            report->skipped(&element, std::string("widget element skipped: it is ") + describeType(element) +
                                          ", expected an object");
        }
        return nullptr;
    }
    if (!hasRequiredMembers(element, "widget element", {{"widget", JsonType::String}}, report)) {
        // Only for a missing key: when "widget" is there with a wrong type, its spelling is not
        // the trouble. Each key spelled close to it gets its own finding.
        if (report != nullptr && findMember(element, "widget") == nullptr) {
            for (const auto& member : element.GetObject()) {
                if (nearestKnownName(stringOf(member.name), {"widget"})) {
                    report->skipped(&member.name, "unknown key \"" + stringOf(member.name) +
                                                      "\"; did you mean \"widget\"?");
                }
            }
        }
        return nullptr;
    }
    const rapidjson::Value& type = *findMember(element, "widget");
    const auto factory = factories.find(stringOf(type));
    if (factory == factories.end()) {
        if (report != nullptr) {
            // The names are gathered only for the suggestion, so a quiet reading does not pay for
            // copying them.
            std::vector<std::string> types;
            for (const auto& entry : factories) {
                types.push_back(entry.first);
            }
            std::string message = "widget element skipped: unknown widget type \"" + stringOf(type) + "\"";
            if (const std::optional<std::string> nearest = nearestKnownName(stringOf(type), types)) {
                message += "; did you mean \"" + *nearest + "\"?";
            }
            report->skipped(&type, message);
        }
        return nullptr;
    }
    // Points into `factories`, so it is good only as long as that entry stays there.
    return &factory->second;
}

}  // namespace velnorzui
