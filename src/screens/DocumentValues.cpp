/*
 * Turns members of parsed JSON objects into checked C++ values and writes down what could not be
 * used. Lookups start at findMember and then test the type; an unusable optional member yields
 * null or a fallback, a bad required one yields false, and an incomplete rectangle throws. Numbers
 * become floats in readFloat, which maps out-of-range values to an infinity that the finiteness
 * checks can catch later. Returned pointers lead into the document, so they hold only while it
 * stays unchanged. Without a report the results are the same, just silent.
 */
#include "screens/DocumentValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "navigation/ZUINode.h"
#include "screens/DocumentReport.h"

namespace velnorzui {

namespace {

// RapidJSON stores true and false as two separate types, and Boolean accepts both. A JSON null
// matches no JsonType, so a member written as null counts as one of the wrong type.
bool hasType(const rapidjson::Value& value, JsonType type) {
    switch (type) {
        case JsonType::Number:
            return value.IsNumber();
        case JsonType::String:
            return value.IsString();
        case JsonType::Object:
            return value.IsObject();
        case JsonType::Array:
            return value.IsArray();
        case JsonType::Boolean:
            return value.IsBool();
    }
    return false;
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Edits (insertions, deletions, substitutions) between two short names.
std::size_t editDistance(const std::string& from, const std::string& to) {
    // The edit table is built with just two rows. While row i is filled, previous[j] holds the
    // cost of turning the first i - 1 bytes of `from` into the first j bytes of `to`.
    std::vector<std::size_t> previous(to.size() + 1);
    std::vector<std::size_t> current(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            // Equal bytes carry the diagonal cost over for free. From "widgit" to "widget" only
            // the fifth letter differs, so the result is 1.
            const std::size_t substitution = previous[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The last swap left the finished row in `previous`. With an empty `from` the loop never runs,
    // and the first row gives the length of `to`.
    return previous[to.size()];
}

void reportUnknown(const rapidjson::Value& object, const std::vector<const char*>& known,
                   DocumentReport* report) {
    if (report == nullptr || !object.IsObject()) {
        return;
    }
    std::set<std::string> seen;
    for (const auto& member : object.GetObject()) {
        const std::string name = stringOf(member.name);
        // Repeats are tested before known names, so a second copy of a known key is reported too.
        // An unknown key written twice gets one message of each kind.
        if (!seen.insert(name).second) {
            report->skipped(&member.name, "repeated key " + quoted(name) + ": only the first one is read");
            continue;
        }
        // The whole name is compared by content, so a name holding an escaped NUL matches no key,
        // even when the part before the NUL does.
        if (std::any_of(known.begin(), known.end(), [&name](const char* key) { return name == key; })) {
            continue;
        }
        std::string message = "unknown key " + quoted(name) + " is ignored";
        if (const std::optional<std::string> nearest =
                nearestKnownName(name, std::vector<std::string>(known.begin(), known.end()))) {
            message += "; did you mean " + quoted(*nearest) + "?";
        }
        report->skipped(&member.name, message);
    }
}

// Reports a property that no finite float can hold.
bool finiteOrReported(float value, const rapidjson::Value& where, const char* name, DocumentReport* report) {
    // readFloat has already turned a number such as 1e39 into an infinity, which is what this test
    // catches. On false the caller must leave the property unset.
    if (std::isfinite(value)) {
        return true;
    }
    if (report != nullptr) {
        report->skipped(&where, quoted(name) + " is out of range for a float and is ignored");
    }
    return false;
}

}  // namespace

// [SECTION] Lookup ----------------------------------------------------------------------------------

std::optional<std::string> nearestKnownName(const std::string& name, const std::vector<std::string>& known) {
    // Close enough to be a slip of the keyboard, not so close to a short name that any would do.
    std::optional<std::string> nearest;
    // Distances must stay below this bound, so two edits are the most accepted. Each match lowers
    // the bound, and on a tie the earlier candidate stays.
    std::size_t nearestDistance = 3;
    for (const std::string& candidate : known) {
        const std::size_t distance = editDistance(name, candidate);
        // Half the length, rounded down, tightens the limit for short names: "scale" allows two
        // edits, "url" one and "x" none.
        if (distance < nearestDistance && distance <= candidate.size() / 2) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name) {
    // `object` must be a JSON object, since FindMember asserts it. The end iterator is turned into
    // null so that callers have a single test for absence.
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() ? &member->value : nullptr;
}

const rapidjson::Value* findTyped(const rapidjson::Value& object, const char* name, JsonType type) {
    const rapidjson::Value* value = findMember(object, name);
    // Missing and wrongly typed members look alike to the caller here, and nothing is reported;
    // optionalMember tells the two apart.
    return value != nullptr && hasType(*value, type) ? value : nullptr;
}

const rapidjson::Value* findNumber(const rapidjson::Value& object, const char* name) {
    return findTyped(object, name, JsonType::Number);
}

const rapidjson::Value* findString(const rapidjson::Value& object, const char* name) {
    return findTyped(object, name, JsonType::String);
}

std::string stringOf(const rapidjson::Value& value) {
    return {value.GetString(), value.GetStringLength()};
}

// This overload names what the document holds, the other what the reader wanted, so a message can
// read "is a string, expected true or false".
const char* describeType(const rapidjson::Value& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            return "a boolean";
        case rapidjson::kObjectType:
            return "an object";
        case rapidjson::kArrayType:
            return "an array";
        case rapidjson::kStringType:
            return "a string";
        case rapidjson::kNumberType:
            return "a number";
    }
    return "a value";
}

const char* describeType(JsonType type) {
    switch (type) {
        case JsonType::Number:
            return "a number";
        case JsonType::String:
            return "a string";
        case JsonType::Object:
            return "an object";
        case JsonType::Array:
            return "an array";
        case JsonType::Boolean:
            return "true or false";
    }
    return "a value";
}

const rapidjson::Value* optionalMember(const rapidjson::Value& object, const char* name, JsonType type,
                                       DocumentReport* report) {
    const rapidjson::Value* value = findMember(object, name);
    if (value == nullptr) {
        return nullptr;
    }
    // A member that is present but null also ends up here, unlike a missing one, which stays
    // silent. The finding points at the value rather than at its key.
    if (!hasType(*value, type)) {
        if (report != nullptr) {
            report->skipped(value, quoted(name) + " is " + describeType(*value) + ", expected " +
                                       describeType(type) + "; it is ignored");
        }
        return nullptr;
    }
    return value;
}

bool optionalFlag(const rapidjson::Value& object, const char* name, bool fallback, DocumentReport* report) {
    // The number 0 or the string "false" is not a boolean, so either yields the fallback, even
    // when that is true.
    const rapidjson::Value* value = optionalMember(object, name, JsonType::Boolean, report);
    return value != nullptr ? value->GetBool() : fallback;
}

bool hasRequiredMembers(const rapidjson::Value& object, const char* what,
                        std::initializer_list<RequiredMember> members, DocumentReport* report) {
    // Checking stops at the first failure, so a skipped element gives one message even when
    // several members are bad. The order of the list decides which one is named.
    for (const RequiredMember& member : members) {
        const rapidjson::Value* value = findMember(object, member.name);
        if (value != nullptr && hasType(*value, member.type)) {
            continue;
        }
        if (report != nullptr) {
            if (value == nullptr) {
                // A missing member has no place in the text, so the finding points at the
                // enclosing object instead.
                report->skipped(&object, std::string(what) + " skipped: " + quoted(member.name) +
                                             " is missing (" + describeType(member.type) + ")");
            } else {
                report->skipped(value, std::string(what) + " skipped: " + quoted(member.name) + " is " +
                                           describeType(*value) + ", expected " + describeType(member.type));
            }
        }
        return false;
    }
    return true;
}

void reportUnknownMembers(const rapidjson::Value& object, std::initializer_list<const char*> known,
                          DocumentReport* report) {
    reportUnknown(object, std::vector<const char*>(known), report);
}

void reportUnknownWidgetMembers(const rapidjson::Value& object, std::initializer_list<const char*> ownKeys,
                                DocumentReport* report) {
    // The common keys also feed the suggestions, so "scal" leads to "scale" on a widget. They come
    // first and therefore win ties against the widget's own keys.
    std::vector<const char*> known = {"widget", "x", "y", "scale", "rotation"};
    known.insert(known.end(), ownKeys.begin(), ownKeys.end());
    reportUnknown(object, known, report);
}

// [SECTION] Numbers and rectangles ------------------------------------------------------------------

float readFloat(const rapidjson::Value& number) {
    // Integers take this path too. A value within range may still be rounded: 16777217 becomes
    // 16777216.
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

const char* RectFormatError::what() const noexcept {
    return "rectangle object without numeric x, y, width and height";
}

// Infinite, zero and negative sizes pass through; isFiniteRect and hasUsableSize are the tests for
// those. `object` must be a JSON object.
engine::Rect readRect(const rapidjson::Value& object, DocumentReport* report, const char* consequence) {
    float parts[4] = {};
    const char* names[4] = {"x", "y", "width", "height"};
    for (int index = 0; index < 4; ++index) {
        const rapidjson::Value* value = findMember(object, names[index]);
        if (value == nullptr || !value->IsNumber()) {
            if (report != nullptr) {
                const std::string problem =
                    value == nullptr ? "is missing" : std::string("is ") + describeType(*value);
                report->skipped(value != nullptr ? value : &object, std::string(consequence) + ": " +
                                                                        quoted(names[index]) + " " + problem +
                                                                        ", expected a number");
            }
            throw RectFormatError();
        }
        parts[index] = readFloat(*value);
    }
    // Reached only when all four numbers were read, so a rejected rectangle is reported with its
    // one reason and no remarks about unknown keys.
    if (report != nullptr) {
        reportUnknownMembers(object, {"x", "y", "width", "height"}, report);
    }
    return engine::Rect(parts[0], parts[1], parts[2], parts[3]);
}

bool isFiniteRect(const engine::Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

bool hasUsableSize(const engine::Rect& rect) {
    // The finiteness test is needed besides the comparisons, because an infinite width is also
    // greater than zero.
    return isFiniteRect(rect) && rect.size.width > 0.0f && rect.size.height > 0.0f;
}

// [SECTION] Common widget properties ----------------------------------------------------------------

namespace {

// The common properties that can be applied, each reported when it cannot.
struct WidgetProperties {
    // An empty optional means the widget keeps what it has, which differs from a value of zero.
    std::optional<engine::Vec2> position;
    std::optional<float> scale;
    std::optional<float> rotation;
};

WidgetProperties readWidgetProperties(const rapidjson::Value& object, DocumentReport* report) {
    WidgetProperties properties;
    const rapidjson::Value* x = findNumber(object, "x");
    const rapidjson::Value* y = findNumber(object, "y");
    // The position is taken as a pair: if either coordinate is absent, not a number or out of
    // range, neither is applied.
    if (x != nullptr && y != nullptr) {
        const float positionX = readFloat(*x);
        const float positionY = readFloat(*y);
        if (finiteOrReported(positionX, *x, "x", report) && finiteOrReported(positionY, *y, "y", report)) {
            properties.position = engine::Vec2(positionX, positionY);
        }
    }
    if (const rapidjson::Value* scale = optionalMember(object, "scale", JsonType::Number, report)) {
        if (const float factor = readFloat(*scale); finiteOrReported(factor, *scale, "scale", report)) {
            properties.scale = factor;
        }
    }
    if (const rapidjson::Value* rotation = optionalMember(object, "rotation", JsonType::Number, report)) {
        if (const float degrees = readFloat(*rotation);
            finiteOrReported(degrees, *rotation, "rotation", report)) {
            properties.rotation = degrees;
        }
    }
    return properties;
}

}  // namespace

void applyWidgetProperties(ZUINode* widget, const rapidjson::Value& object, Navigate2D* scene,
                           DocumentReport* report) {
    const WidgetProperties properties = readWidgetProperties(object, report);
    if (properties.position) {
        widget->setPosition(properties.position->x, properties.position->y);
    }
    // This tests presence, not value, so a scale of 0 written in the document is still applied.
    if (properties.scale) {
        widget->setScale(*properties.scale);
    }
    if (properties.rotation) {
        widget->setRotation(*properties.rotation);
    }
    // Attaching comes last, so `onAttached` runs on a widget that already has its position, scale
    // and rotation.
    attachWidget(widget, scene);
}

void reportWidgetProperties(const rapidjson::Value& object, DocumentReport* report) {
    if (report != nullptr) {
        // The values are dropped; the call is made for the findings it writes, which keeps them
        // the same as when a widget is built.
        readWidgetProperties(object, report);
    }
}

}  // namespace velnorzui
