/*
 * Searches the text of labels on a scene's registered widgets, ignoring letter case, and gives
 * each match with its bounding box in content layer coordinates. findLabels walks the widgets,
 * textContains decides on a match and canvasBounds computes the box from the label's current
 * transform, so results go stale once things move.
 */
#include "screens/FindOnScreen.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/scene/Label.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"

namespace velnorzui {

namespace {

char folded(char c) {
    // tolower is undefined for negative values other than EOF, hence the cast first. Folding works
    // on single bytes, not on whole UTF-8 letters.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The label's text block in the canvas: its corners taken through the widget to the content layer.
engine::Rect canvasBounds(const engine::Label& label, const engine::Layer& contentLayer) {
    const engine::Rect local(engine::Vec2::ZERO, label.getContentSize());
    const std::array<engine::Vec2, 4> corners = {
        engine::Vec2(local.getMinX(), local.getMinY()), engine::Vec2(local.getMaxX(), local.getMinY()),
        engine::Vec2(local.getMinX(), local.getMaxY()), engine::Vec2(local.getMaxX(), local.getMaxY())};
    // Starting from a real corner matters: starting from zero would stretch each box to the canvas
    // origin.
    engine::Vec2 low = contentLayer.convertToNodeSpace(label.convertToWorldSpace(corners[0]));
    engine::Vec2 high = low;
    // All four corners are needed because rotation can make any of them the outermost. A 10 by 4
    // block turned by 90 degrees gives a 4 by 10 box.
    for (const engine::Vec2& corner : corners) {
        const engine::Vec2 point = contentLayer.convertToNodeSpace(label.convertToWorldSpace(corner));
        low = engine::Vec2(std::min(low.x, point.x), std::min(low.y, point.y));
        high = engine::Vec2(std::max(high.x, point.x), std::max(high.y, point.y));
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

}  // namespace

bool textContains(const std::string& text, const std::string& query) {
    // std::search finds an empty query at the start of any text, so it is ruled out here.
    if (query.empty()) {
        return false;
    }
    const auto match = std::search(text.begin(), text.end(), query.begin(), query.end(),
                                   [](char a, char b) { return folded(a) == folded(b); });
    return match != text.end();
}

std::vector<FoundLabel> findLabels(const Navigate2D& scene, const std::string& query) {
    std::vector<FoundLabel> found;
    if (query.empty() || scene.contentLayer == nullptr) {
        return found;
    }
    for (const ZUINode* widget : scene.registeredWidgets) {
        // Only direct children are examined, and a label is listed once however often the query
        // occurs in it.
        for (const engine::Node* child : widget->getChildren()) {
            const auto* label = dynamic_cast<const engine::Label*>(child);
            if (label != nullptr && textContains(label->getString(), query)) {
                found.push_back({label->getString(), canvasBounds(*label, *scene.contentLayer)});
            }
        }
    }
    return found;
}

}  // namespace velnorzui
