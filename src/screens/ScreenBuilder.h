#pragma once

#include <exception>
#include <functional>
#include <map>
#include <string>

#include "engine/math/Rect.h"
#include "rapidjson/document.h"

namespace velnorzui {

class Navigate2D;
class ZUINode;

// The screen builder turns one screen document into one navigation scene, and the widget registry
// maps the document's type names to the factories that make the widgets. A factory receives one
// element of the document's "widgets" array and the scene being built; it tests the keys it
// needs, creates its widget and hands it to `applyWidgetProperties`, or creates nothing. The
// document is gone when the build returns, so a factory copies whatever it keeps.
//
// Everything here runs on the main thread.

using WidgetFactory = std::function<void(const rapidjson::Value& object, Navigate2D* scene)>;

// Type name (matched exactly, case included) to factory. Empty until the first `buildScreen`,
// which fills it once; unchanged afterwards.
extern std::map<std::string, WidgetFactory> widgetFactories;

// Raised by `readRect` for an unusable rectangle object; its callers catch it.
class RectFormatError : public std::exception {
  public:
    const char* what() const noexcept override;
};

// Builds the scene of a document: parses `text` (NUL-terminated, read only during the call), then
// applies the background colour, initial view, view limit and widgets, and adds the toolbar. A
// text that does not parse gives a screen with only its cursor and toolbar. `remote` says the
// document came over HTTP, so its paths are URLs. Never null; the scene is autoreleased.
Navigate2D* buildScreen(const char* text, bool remote);

// Creates at most one widget from an element of "widgets" through the registry.
void createWidget(const rapidjson::Value& element, Navigate2D* scene);

// Reads an object with numeric "x", "y", "width" and "height" (canvas units) as floats, with no
// range check. Throws RectFormatError when a member is missing or not a number.
engine::Rect readRect(const rapidjson::Value& object);

// The step every factory ends with: position ("x", "y"), "scale" and "rotation" from the object,
// then the attach sequence (owner scene, widget list, `onAttached`, content layer). A value that
// is not a number, or that is no finite float, leaves its property as it is.
void applyWidgetProperties(ZUINode* widget, const rapidjson::Value& object, Navigate2D* scene);

// A document number as a float; one beyond the float range becomes an infinity of its sign.
float readFloat(const rapidjson::Value& number);

// Fills `widgetFactories` with "label", "image" and "jump"; called by `buildScreen`.
void registerWidgetFactories();

// The local z-order of the cursor sprite in a built scene: above the toolbar (100).
inline constexpr int kCursorZOrder = 200;

}  // namespace velnorzui
