#pragma once

#include <string>

#include "rapidjson/document.h"
#include "screens/DocumentValues.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui {

class DocumentReport;
class Navigate2D;
class WidgetContext;
struct ScreenModel;

// The screen builder turns one screen document into one navigation scene: the cursor, the
// document's background colour, initial view and view limit, one widget per usable element of
// "widgets" (made by the registry's factories), and the toolbar.
//
// Everything here runs on the main thread.

// Builds the scene of a read document (see ScreenModel): the model's background colour, initial
// view, view limit and widgets (made quietly by the registry's factories), and the toolbar. The
// model may be built again and again; the scene copies what it keeps. Never null; the scene is
// autoreleased.
Navigate2D* buildScreen(const ScreenModel& model);

// Reads the document into a model (see readScreenModel) and builds its scene: parses `text` (NUL-terminated,
// read only during the call), then applies the background colour, initial view, view limit and widgets, and
// adds the toolbar. A text that does not parse gives a screen with only its cursor and toolbar. `remote` says
// the document came over HTTP, so its paths are URLs. Never null; the scene is autoreleased.
//
// With a `report`, everything the reading skips or changes is written to it, each with its place
// in the text, and so are the screens the document links to; the scene is built the same way.
Navigate2D* buildScreen(const char* text, bool remote, DocumentReport* report = nullptr);

// Builds the scene of the document of the file at `location` (see DataPaths.h), as buildScreen
// without `remote` does, with the document's paths leading into the location's data folder: the
// program's own for "data/<path>", the folder of a document opened from elsewhere otherwise.
Navigate2D* buildFileScreen(const char* text, const std::string& location, DocumentReport* report = nullptr);

// Builds the scene of a document fetched from `documentUrl`, as buildScreen with `remote` does; a
// link written relative to the document ("screens/a.json", "../index.json") leads to where it
// points from that URL, so a site can be served from any place. With `documentRead`, tells
// whether the text was a screen document at all: one that parses with an object at its root that
// is empty or holds at least one of a screen's keys (when it was not, the scene is the empty
// screen, for the caller to drop).
Navigate2D* buildFetchedScreen(const char* text, const std::string& documentUrl,
                               DocumentReport* report = nullptr, bool* documentRead = nullptr);

// Creates at most one widget from an element of "widgets" through the registry.
void createWidget(const rapidjson::Value& element, WidgetContext& context);
void createWidget(const rapidjson::Value& element, Navigate2D* scene);

// The local z-order of the cursor sprite in a built scene: above the toolbar (100).
inline constexpr int kCursorZOrder = 200;

}  // namespace velnorzui
