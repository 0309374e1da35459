#pragma once

// Readers for the widgets of a screen document, for tests that check what a tool wrote or served.

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace document_widgets {

struct Box {
    double x, y, width, height;
    bool contains(double px, double py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
};

inline Box toBox(const rapidjson::Value& rect) {
    return {rect["x"].GetDouble(), rect["y"].GetDouble(), rect["width"].GetDouble(),
            rect["height"].GetDouble()};
}

// Widgets of one type, in document order.
inline std::vector<const rapidjson::Value*> widgetsOfType(const rapidjson::Document& document,
                                                          const char* type) {
    std::vector<const rapidjson::Value*> found;
    for (const auto& widget : document["widgets"].GetArray()) {
        if (widget.IsObject() && widget.HasMember("widget") && widget["widget"].IsString() &&
            std::string(widget["widget"].GetString()) == type) {
            found.push_back(&widget);
        }
    }
    return found;
}

// Every path or URL a document names: jump images, linked screens and image-widget levels.
inline std::vector<std::string> linksOf(const rapidjson::Document& document) {
    std::vector<std::string> links;
    if (!document.IsObject() || !document.HasMember("widgets")) {
        return links;
    }
    for (const auto& widget : document["widgets"].GetArray()) {
        for (const char* key : {"image_normal", "image_selected", "screen_path"}) {
            if (widget.HasMember(key)) {
                links.emplace_back(widget[key].GetString());
            }
        }
        if (widget.HasMember("images")) {
            for (const auto& level : widget["images"].GetArray()) {
                links.emplace_back(level["image_path"].GetString());
            }
        }
    }
    return links;
}

}  // namespace document_widgets
