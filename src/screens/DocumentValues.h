#pragma once

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "rapidjson/document.h"

namespace velnorzui {

class DocumentReport;
class Navigate2D;
class ZUINode;

// Reading values out of a screen document, for the builder and the widget factories alike. The
// reading is lenient: a missing key or one of the wrong type counts as absent, an unusable widget
// element is skipped. Every reader takes an optional report; when one is given, what is skipped or
// changed is written to it with the place in the document, otherwise reading is silent.

// [SECTION] Lookup ----------------------------------------------------------------------------------

enum class JsonType { Number, String, Object, Array, Boolean };

// The member's value when it is true or false; `fallback` when it is missing or of another type
// (reported as ignored).
bool optionalFlag(const rapidjson::Value& object, const char* name, bool fallback, DocumentReport* report);

// The member's value when the object has one of that name (the first, when there are several).
const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name);
// The member when it has `type`; null when it is missing or of another type.
const rapidjson::Value* findTyped(const rapidjson::Value& object, const char* name, JsonType type);
const rapidjson::Value* findNumber(const rapidjson::Value& object, const char* name);
const rapidjson::Value* findString(const rapidjson::Value& object, const char* name);

// The whole string, an escaped NUL included.
std::string stringOf(const rapidjson::Value& value);

// "a string", "a number", "an object"... for messages.
const char* describeType(const rapidjson::Value& value);
const char* describeType(JsonType type);

// An optional member: the value when it has `type`, null otherwise; one of another type is
// reported as ignored.
const rapidjson::Value* optionalMember(const rapidjson::Value& object, const char* name, JsonType type,
                                       DocumentReport* report);

struct RequiredMember {
    const char* name;
    JsonType type;
};
// True when every listed member is present with its type. Otherwise the first that is not is
// reported as the reason `what` (for example "label") was skipped.
bool hasRequiredMembers(const rapidjson::Value& object, const char* what,
                        std::initializer_list<RequiredMember> members, DocumentReport* report);

// The name of `known` that `name` most likely is a slip for, if any is near enough.
std::optional<std::string> nearestKnownName(const std::string& name, const std::vector<std::string>& known);

// Reports every member whose name is not among `known` (with the closest known name when one is
// near enough to be a slip, so "widgit" suggests "widget"), and every repeated name, of which
// only the first counts.
void reportUnknownMembers(const rapidjson::Value& object, std::initializer_list<const char*> known,
                          DocumentReport* report);

// [SECTION] Numbers and rectangles ------------------------------------------------------------------

// A document number as a float; one beyond the float range becomes an infinity of its sign.
float readFloat(const rapidjson::Value& number);

// Raised by `readRect` for an unusable rectangle object; its callers catch it.
class RectFormatError : public std::exception {
  public:
    const char* what() const noexcept override;
};

// Reads an object with numeric "x", "y", "width" and "height" (canvas units) as floats, with no
// range check. Throws RectFormatError when a member is missing or not a number, after reporting
// which one as the reason for `consequence` (for example "viewport ignored").
engine::Rect readRect(const rapidjson::Value& object, DocumentReport* report = nullptr,
                      const char* consequence = "rectangle ignored");

bool isFiniteRect(const engine::Rect& rect);
// Finite, with a positive width and height: a rectangle the view can show or be kept within.
bool hasUsableSize(const engine::Rect& rect);

// [SECTION] Common widget properties ----------------------------------------------------------------

// `reportUnknownMembers` for a widget object, whose known keys are its own and the common ones
// ("widget", "x", "y", "scale", "rotation").
void reportUnknownWidgetMembers(const rapidjson::Value& object, std::initializer_list<const char*> ownKeys,
                                DocumentReport* report);

// The step every factory ends with: position ("x", "y"), "scale" and "rotation" from the object,
// then the attach sequence (owner scene, widget list, `onAttached`, content layer). A value that
// is not a number, or that is no finite float, leaves its property as it is.
void applyWidgetProperties(ZUINode* widget, const rapidjson::Value& object, Navigate2D* scene,
                           DocumentReport* report = nullptr);

// Reports what `applyWidgetProperties` would leave out, without a widget: for a factory whose
// widget could not be made for reasons outside the document.
void reportWidgetProperties(const rapidjson::Value& object, DocumentReport* report);

}  // namespace velnorzui
