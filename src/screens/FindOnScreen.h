#pragma once

#include <string>
#include <vector>

#include "engine/math/Rect.h"

namespace velnorzui {

class Navigate2D;

// A piece of text on a screen's canvas that holds what was looked for.
struct FoundLabel {
    std::string text;
    // Where the text's block lies, in canvas coordinates.
    engine::Rect bounds;
};

// Whether `text` holds `query`, letters compared without regard to case (ASCII letters; other
// characters as they are). An empty query is found nowhere.
bool textContains(const std::string& text, const std::string& query);

// The labels of the screen's widgets that hold `query`, in the order the widgets were added.
std::vector<FoundLabel> findLabels(const Navigate2D& scene, const std::string& query);

}  // namespace velnorzui
