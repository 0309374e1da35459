/*
 * Builds a text widget from an object of a screen document. The factory checks the object first,
 * then creates the widget, sets its text and last applies the properties shared by widgets. `init`
 * makes the engine label empty, so a missing font shows up before any text is set.
 */
#include "widgets/ZUILabel.h"

#include <string>

#include "screens/DocumentReport.h"
#include "screens/DocumentValues.h"
#include "screens/WidgetContext.h"

namespace velnorzui::widgets {

ZUILabel* ZUILabel::create() {
    auto* widget = new ZUILabel();
    if (!widget->init()) {
        delete widget;
        return nullptr;
    }
    widget->autorelease();
    return widget;
}

bool ZUILabel::init() {
    if (!Node::init()) {
        return false;
    }
    setZoomBoundaries({});  // the text shows the same at every zoom
    engine::TTFConfig config;
    config.fontFilePath = kFontFile;
    config.fontSize = kFontSize;
    config.glyphs = engine::GlyphCollection::DYNAMIC;
    config.customGlyphs = nullptr;
    config.distanceFieldEnabled = false;
    config.outlineSize = 0;
    // The closing 0 is the line width: no limit, so long text is not wrapped.
    _label = engine::Label::createWithTTF(config, "", engine::TextHAlignment::LEFT, 0);
    if (_label == nullptr) {
        return false;
    }
    _label->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
    addChild(_label);
    return true;
}

void createLabelWidget(const rapidjson::Value& object, WidgetContext& context) {
    DocumentReport* report = context.report();
    if (!hasRequiredMembers(object, "label",
                            {{"text", JsonType::String}, {"x", JsonType::Number}, {"y", JsonType::Number}},
                            report)) {
        return;
    }
    reportUnknownWidgetMembers(object, {"text"}, report);
    const rapidjson::Value& text = *findMember(object, "text");
    if (report != nullptr && std::string(text.GetString()).size() != text.GetStringLength()) {
        report->skipped(&text, "\"text\" ends at its escaped NUL character; the rest is not shown");
    }
    ZUILabel* widget = context.readsOnly() ? nullptr : ZUILabel::create();
    if (widget == nullptr) {
        // Read only, or without the program's font, which is no fault of the document.
        reportWidgetProperties(object, report);
        return;
    }
    // Read as a C string on purpose: an escaped NUL ends the text.
    widget->getLabel()->setString(std::string(text.GetString()));
    applyWidgetProperties(widget, object, context.scene(), report);
}

}  // namespace velnorzui::widgets
