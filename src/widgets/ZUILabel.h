#pragma once

#include "engine/scene/Label.h"
#include "navigation/ZUINode.h"
#include "rapidjson/document.h"

namespace velnorzui {
class WidgetContext;
}

namespace velnorzui::widgets {

// A piece of text on the canvas, in one fixed TrueType font at one fixed size; its size on screen
// comes only from the widget's scale and the zoom. The engine label is the widget's only child,
// anchored at its bottom-left corner on the widget's origin, so the text block's bottom-left corner
// sits at the widget's canvas position and turns and scales about it. Lines break only at newline
// characters.
class ZUILabel : public ZUINode {
  public:
    // Null when the font cannot be loaded.
    static ZUILabel* create();
    bool init() override;

    engine::Label* getLabel() const { return _label; }

    static constexpr const char* kFontFile = "fonts/Marker Felt.ttf";
    static constexpr float kFontSize = 32.0f;

  protected:
    ZUILabel() = default;

  private:
    engine::Label* _label = nullptr;
};

// The factory registered under "label": requires a string "text" and numeric "x" and "y". The
// text ends at its first NUL character. An unusable object creates nothing.
void createLabelWidget(const rapidjson::Value& object, WidgetContext& context);

}  // namespace velnorzui::widgets
