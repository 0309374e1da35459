#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "rapidjson/document.h"
#include "screens/DocumentReport.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui {

// A screen document read and judged, apart from any scene: its values, its widget elements, the
// screens it links to and, when asked for, the report of what the reading skipped or changed with
// places in the text. Reading needs no director, scene or GL, and a fetched document's may run on
// any thread; a model
// is never changed once read, so one model serves every build of its screen (a prefetch, the
// opened screen, the way back) on the main thread.

// Where a document came from, which decides where its paths lead.
struct ScreenSource {
    // Fetched over HTTP: its paths are URLs.
    bool remote = false;
    // The URL a fetched document came from; its relative links are read from there.
    std::string documentUrl;
};

// How much the reading says. `Quiet` is the program's own reading: values, widgets and links, no
// findings and no look at the files a local document names. `Report` also writes every finding,
// with its place, as the document checker shows them.
enum class ModelDetail { Quiet, Report };

// One element of "widgets" that names a registered widget type, as it stands in the document.
struct WidgetElement {
    std::string type;
    const rapidjson::Value* object = nullptr;
};

struct ScreenModel {
    ScreenSource source;
    // The text parsed: an object or array root and nothing else.
    bool parsed = false;
    // An object at the root that is empty or holds at least one of a screen's keys; any other
    // answer (an HTML page, another service's JSON) is no screen.
    bool isScreenDocument = false;
    // When it is no screen document, why, for the command line ("not a screen document: at byte 0:
    // Invalid value.").
    std::string notAScreen;

    std::optional<engine::Color3B> background;
    // "viewport": where the view starts and comes back to (not necessarily of a usable size).
    std::optional<engine::Rect> initialView;
    // "viewport_limit", only when it has a usable size.
    std::optional<engine::Rect> viewLimit;
    // The screen's default for its jumps' "seamless".
    bool seamless = true;

    // In document order; their values live in `document`.
    std::vector<WidgetElement> widgets;
    // Every screen the document's widgets lead to, in document order.
    std::vector<ScreenLink> links;
    // Empty for a `Quiet` reading.
    DocumentReport report;

    // About what the model holds in memory: its values and their strings.
    std::size_t bytes = 0;

    rapidjson::Document document;
};

// Reads `text` (NUL-terminated, read only during the call) with the widget types of `factories`,
// whose factories are asked to read their elements only (see WidgetContext::readsOnly). A fetched
// document (`source.remote`) is read from its text alone, on any thread, as long as `factories` is
// not changed meanwhile. A local one judges its paths against the data folder through the
// engine's file access and memory, so it is read on the main thread. Never null.
std::shared_ptr<const ScreenModel> readScreenModel(const char* text, const ScreenSource& source,
                                                   const WidgetFactories& factories,
                                                   ModelDetail detail = ModelDetail::Quiet);

// The quiet reading on any thread, a document of a file as well: its paths are judged afresh against
// the file system (see dataFolderPathAfresh) and nothing the main thread keeps is touched, as long
// as `factories` and the resource root stay as they are meanwhile. The same model as
// `readScreenModel` gives, but for files that change between the two readings.
std::shared_ptr<const ScreenModel> readScreenModelOnWorker(const char* text, const ScreenSource& source,
                                                           const WidgetFactories& factories);

// The factory for one element of "widgets", or null when the element is not an object, names no
// type or an unknown one (each written to `report` when there is one).
const WidgetFactory* findWidgetFactory(const rapidjson::Value& element, const WidgetFactories& factories,
                                       DocumentReport* report);

}  // namespace velnorzui
