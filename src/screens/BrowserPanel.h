#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/events/EventListener.h"
#include "engine/math/Rect.h"
#include "engine/scene/Node.h"
#include "screens/FindOnScreen.h"

namespace engine {
class Label;
class LayerColor;
}  // namespace engine

namespace velnorzui {

class Navigate2D;

// The browser's controls in a screen's side panel, from the top: the address of the screen (type
// or paste one, Enter opens it on top), "Copy link to this view", a field that finds labels on
// this screen with the labels it found below it (Enter or F3 glides to the next), and the screens
// behind this one on the history, nearest first, each a button that goes back to it.
//
// A child of the side panel, laid out in the panel's own node space (origin at its lower left).
// While the panel is in the window it takes every press, wheel step and pinch over it: nothing
// reaches the canvas behind. While one of its fields has the keyboard, every key but Ctrl+Q is
// the field's. Lives as long as its screen; `scene` and `panel` outlive it.
class BrowserPanel : public engine::Node {
  public:
    static BrowserPanel* create(Navigate2D* scene, engine::LayerColor* panel);
    ~BrowserPanel() override;

    // The panel starts to slide in: the address and the history are taken afresh.
    void panelOpening();
    // The panel slides out: the fields let go of the keyboard.
    void panelClosing();
    void focusAddress();
    void focusFind();
    // Glides to the next label found (the first after the last one).
    void findNext();
    // Lays the controls out for the panel's new size.
    void layOut();

    enum class Field { None, Address, Find };
    Field focusedField() const { return _focus; }
    const std::string& addressText() const { return _addressText; }
    const std::string& findText() const { return _findText; }
    const std::vector<FoundLabel>& foundLabels() const { return _found; }
    // The canvas rectangle the controls' "find" glides to for a label's bounds.
    static engine::Rect viewShowing(const engine::Rect& labelBounds, const engine::Size& window);

  private:
    // One row: a tinted rectangle with a line of text, and what a tap on it does.
    struct Row {
        engine::LayerColor* background = nullptr;
        engine::Label* label = nullptr;
        std::function<void()> action;
    };

    BrowserPanel(Navigate2D* scene, engine::LayerColor* panel) : _scene(scene), _panel(panel) {}
    bool initControls();
    Row makeRow(float height);
    void setRowText(Row& row, const std::string& text, bool placeholder = false);
    bool isInWindow() const;
    bool isOverPanel(const engine::Vec2& windowPoint) const;
    Row* rowAt(const engine::Vec2& windowPoint);

    void focus(Field field);
    void showFields();
    void showHistory();
    void showFound();
    void edit(const std::string& typed);
    void eraseLastCharacter();
    void openTypedAddress();
    void copyLinkToView();
    void findChanged();
    void goToFound(std::size_t index);

    bool onKeyPressed(engine::KeyCode key, engine::Event* event);

    Navigate2D* _scene;
    engine::LayerColor* _panel;
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;
    engine::EventListenerMouse* _mouseListener = nullptr;
    engine::EventListenerKeyboard* _keyboardListener = nullptr;

    Row _address;
    Row _copyLink;
    Row _find;
    std::vector<Row> _foundRows;
    engine::Label* _historyHeading = nullptr;
    std::vector<Row> _historyRows;
    Row* _pressed = nullptr;

    Field _focus = Field::None;
    // The next typed text replaces the field's text, as after Ctrl+L in a web browser.
    bool _replaceOnType = false;
    std::string _addressText;
    std::string _findText;
    std::vector<FoundLabel> _found;
    // The label found last glided to; the first Enter or F3 goes to the first.
    std::size_t _foundIndex = 0;
    bool _foundVisited = false;
};

}  // namespace velnorzui
