#pragma once

#include <functional>
#include <map>
#include <string>

#include "rapidjson/document.h"

namespace velnorzui {

class WidgetContext;

// The widget registry maps the type names of a document's "widgets" elements to the factories
// that make the widgets. A factory receives one element and what the builder hands it (the scene,
// path resolution, a screen opener, the report); it tests the keys it needs, creates its widget
// and hands it to `applyWidgetProperties`, or creates nothing. The document is gone when the build
// returns, so a factory copies whatever it keeps.
using WidgetFactory = std::function<void(const rapidjson::Value& object, WidgetContext& context)>;

// Type name (matched exactly, case included) to factory: the current engine's, part of the
// program's state in the engine object. Filled once at start-up by the application (see
// app/WidgetRegistration.h); until then a build creates no widgets.
using WidgetFactories = std::map<std::string, WidgetFactory>;
WidgetFactories& widgetFactories();

}  // namespace velnorzui
