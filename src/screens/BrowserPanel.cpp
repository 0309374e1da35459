/*
 * Builds and runs the controls in a screen's side panel as rows of a tinted background and a
 * label, some fixed, some refilled from the labels found or from the director's scene stack. A
 * touch is turned into a row by rowAt, and that row's action focuses a field, copies a link,
 * glides to a label or goes back. Typed text and keys arrive only while focus has the keyboard
 * listener registered. Changes to the fields, the focus or the found labels end in a show method
 * that redraws from the members. Row widths must be set by layOut before that, since texts are
 * trimmed to them.
 */
#include "screens/BrowserPanel.h"

#include <algorithm>

#include "engine/base/Director.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "screens/HistoryNavigation.h"
#include "screens/LoadingStatus.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenAddress.h"
#include "screens/ScreenLoader.h"
#include "screens/ViewLink.h"

namespace velnorzui {

using engine::Director;
using engine::KeyCode;
using engine::KeyModifiers;
using engine::Vec2;

namespace {

constexpr const char* kFontFile = "fonts/Marker Felt.ttf";
constexpr float kFontSize = 16.0f;
constexpr float kMargin = 10.0f;
constexpr float kTextInset = 6.0f;
constexpr float kFieldHeight = 30.0f;
constexpr float kListRowHeight = 24.0f;
constexpr float kRowSpacing = 6.0f;
constexpr std::size_t kFoundRowCount = 5;
constexpr std::size_t kHistoryRowCount = 8;
// A label found is shown three times its own size, centred in the part of the window the open
// panel leaves free.
constexpr float kFoundLabelSurround = 3.0f;
constexpr float kUncoveredWindowFraction = 0.75f;
const engine::Color4B kFieldColour(20, 20, 21, 255);
const engine::Color4B kFocusedFieldColour(58, 58, 64, 255);
const engine::Color4B kButtonColour(70, 73, 78, 255);
const engine::Color4B kCurrentFoundColour(60, 90, 130, 255);
const engine::Color3B kTextColour(235, 235, 235);
const engine::Color3B kPlaceholderColour(140, 140, 140);
// The label font has no ellipsis character.
constexpr const char* kEllipsis = "...";
constexpr const char* kCaret = "|";

// Where the UTF-8 character that ends at `end` begins.
std::size_t lastCharacterStart(const std::string& text, std::size_t end) {
    std::size_t start = end;
    while (start > 0) {
        --start;
        // UTF-8 continuation bytes have 10 as their top bits, so the walk back stops at the first
        // byte without them. For "a" followed by the two bytes C3 A9 and an end of 3, A9 is passed
        // over and C3 ends the walk at 1. An end of 0 gives 0.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
            break;
        }
    }
    return start;
}

// Typed or pasted text without line breaks or other control characters.
std::string withoutControlCharacters(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        // The cast matters where char is signed: the bytes of a multi-byte character would be
        // negative there, and so be dropped as less than 0x20.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            kept += c;
        }
    }
    return kept;
}

std::string addressOf(const Navigate2D& scene) {
    return scene.screenPath.empty() ? std::string("Home") : shownAddress(scene.screenPath);
}

void applyColour(engine::LayerColor* layer, const engine::Color4B& colour) {
    layer->setColor(engine::Color3B(colour.r, colour.g, colour.b));
    layer->setOpacity(colour.a);
}

}  // namespace

// [SECTION] Creation --------------------------------------------------------------------------------

BrowserPanel* BrowserPanel::create(Navigate2D* scene, engine::LayerColor* panel) {
    auto* controls = new BrowserPanel(scene, panel);
    // A panel whose controls could not all be made is deleted before autorelease sees it, so
    // callers must be ready for null.
    if (!controls->init() || !controls->initControls()) {
        delete controls;
        return nullptr;
    }
    controls->autorelease();
    return controls;
}

BrowserPanel::~BrowserPanel() {
    // The listeners' callbacks capture this panel, so they have to leave the dispatcher before it
    // goes. Without a director there is no dispatcher to take them from.
    if (Director* director = Director::peekInstance()) {
        engine::EventDispatcher* dispatcher = director->getEventDispatcher();
        dispatcher->removeEventListener(_touchListener);
        dispatcher->removeEventListener(_mouseListener);
        dispatcher->removeEventListener(_keyboardListener);
    }
    // Balances the retain in initControls, whether or not a field had the keyboard at the end.
    if (_keyboardListener != nullptr) {
        _keyboardListener->release();
    }
}

BrowserPanel::Row BrowserPanel::makeRow(float height) {
    Row row;
    // The width stays zero until layOut sets it; only the height is final here, which is why the
    // label can be centred vertically once and for all.
    row.background = engine::LayerColor::create(kFieldColour, 0.0f, height);
    engine::TTFConfig config;
    config.fontFilePath = kFontFile;
    config.fontSize = kFontSize;
    row.label = engine::Label::createWithTTF(config, "");
    // On failure the caller gets an empty row and recognises it by its null label; nothing has
    // been added to the panel by then.
    if (row.background == nullptr || row.label == nullptr) {
        return {};
    }
    row.label->setAnchorPoint(Vec2(0.0f, 0.5f));
    row.label->setPosition(kTextInset, height / 2);
    row.label->setColor(kTextColour);
    row.background->addChild(row.label);
    addChild(row.background);
    return row;
}

bool BrowserPanel::initControls() {
    _address = makeRow(kFieldHeight);
    _copyLink = makeRow(kFieldHeight);
    _find = makeRow(kFieldHeight);
    if (_address.label == nullptr || _copyLink.label == nullptr || _find.label == nullptr) {
        return false;
    }
    applyColour(_copyLink.background, kButtonColour);
    _address.action = [this] { focus(Field::Address); };
    _copyLink.action = [this] { copyLinkToView(); };
    _find.action = [this] { focus(Field::Find); };
    for (std::size_t i = 0; i < kFoundRowCount; ++i) {
        Row row = makeRow(kListRowHeight);
        if (row.label == nullptr) {
            return false;
        }
        // The action keeps only the row's index, so it stays valid when the found labels are
        // replaced; goToFound checks the index against the current list.
        row.action = [this, i] { goToFound(i); };
        _foundRows.push_back(row);
    }
    engine::TTFConfig config;
    config.fontFilePath = kFontFile;
    config.fontSize = kFontSize;
    _historyHeading = engine::Label::createWithTTF(config, "Back to");
    if (_historyHeading == nullptr) {
        return false;
    }
    _historyHeading->setAnchorPoint(Vec2(0.0f, 0.5f));
    _historyHeading->setColor(kPlaceholderColour);
    addChild(_historyHeading);
    for (std::size_t i = 0; i < kHistoryRowCount; ++i) {
        Row row = makeRow(kListRowHeight);
        if (row.label == nullptr) {
            return false;
        }
        applyColour(row.background, kButtonColour);
        // These rows get their actions in showHistory, because the screen each stands for depends
        // on the scene stack at that time.
        _historyRows.push_back(row);
    }

    engine::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Presses over the panel are claimed and swallowed, so neither the widgets nor the canvas's
    // drag and pinch see them.
    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        if (!isOverPanel(touch->getLocation())) {
            return false;
        }
        // Null when the press hits the panel between its rows; the touch is claimed all the same.
        // The pointer stays good until the release because the row vectors do not grow after
        // initControls.
        _pressed = rowAt(touch->getLocation());
        return true;
    };
    _touchListener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        Row* released = rowAt(touch->getLocation());
        Row* pressed = _pressed;
        _pressed = nullptr;
        // A tap counts only when it ends on the row where it began, so sliding off a button before
        // letting go cancels it.
        if (released == nullptr || released != pressed) {
            return;
        }
        // Using a button or a list row takes the keyboard from the field. The two fields are left
        // out because their own actions set the focus.
        if (released != &_address && released != &_find) {
            focus(Field::None);
        }
        if (released->action) {
            // The action may rebuild the rows; it is copied first.
            const std::function<void()> action = released->action;
            action();
        }
    };
    _touchListener->onTouchCancelled = [this](engine::Touch*, engine::Event*) { _pressed = nullptr; };
    dispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);

    _mouseListener = engine::EventListenerMouse::create();
    _mouseListener->onMouseScroll = [this](engine::Event* event) {
        const auto* mouse = static_cast<engine::EventMouse*>(event);
        const float height = Director::getInstance()->getVisibleSize().height;
        // Adding the window height turns the cursor's y into the upward one isOverPanel takes:
        // -100 in a window 720 high becomes 620.
        if (isOverPanel(Vec2(mouse->getCursorX(), mouse->getCursorY() + height))) {
            event->stopPropagation();
        }
    };
    dispatcher->addEventListenerWithSceneGraphPriority(_mouseListener, this);

    // Heard only while a field has the keyboard (see `focus`), so that otherwise a key press
    // finds the screen's own listener alone.
    _keyboardListener = engine::EventListenerKeyboard::create();
    // The dispatcher has this listener only while a field is focused, so the panel holds a
    // reference of its own to be able to register it again after focus has removed it.
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](KeyCode key, engine::Event* event) {
        if (onKeyPressed(key, event)) {
            event->stopPropagation();
        }
    };
    _keyboardListener->onTextInput = [this](const std::string& text, engine::Event* event) {
        if (_focus != Field::None) {
            edit(text);
            event->stopPropagation();
        }
    };

    layOut();
    showFields();
    return true;
}

// [SECTION] Layout -----------------------------------------------------------------------------------

void BrowserPanel::layOut() {
    const engine::Size size = _panel->getContentSize();
    const float width = std::max(0.0f, size.width - 2 * kMargin);
    float top = size.height - kMargin;
    // `top` runs down from the panel's upper edge and is, between calls, the upper edge of the
    // next row. In a panel 600 high it starts at 590; the address row is placed at 560, the copy
    // button at 524 and, after the extra gap, the find field at 482.
    const auto place = [&](Row& row, float height) {
        top -= height;
        row.background->setContentSize(engine::Size(width, height));
        row.background->setPosition(kMargin, top);
        top -= kRowSpacing;
    };
    place(_address, kFieldHeight);
    place(_copyLink, kFieldHeight);
    top -= kRowSpacing;
    place(_find, kFieldHeight);
    for (Row& row : _foundRows) {
        place(row, kListRowHeight);
    }
    // The heading is anchored at its vertical middle, so half a row is taken off before it is
    // placed and the other half after.
    top -= kRowSpacing + kListRowHeight / 2;
    _historyHeading->setPosition(kMargin + kTextInset, top);
    top -= kListRowHeight / 2 + kRowSpacing;
    for (Row& row : _historyRows) {
        place(row, kListRowHeight);
        // Rows the panel has no room for are not shown.
        row.background->setVisible(row.background->isVisible() && top >= 0.0f);
    }
    // The widths may have changed, and setRowText trims against them, so the texts are fitted
    // again.
    showFields();
    showFound();
}

void BrowserPanel::setRowText(Row& row, const std::string& text, bool placeholder) {
    row.label->setColor(placeholder ? kPlaceholderColour : kTextColour);
    const float room = row.background->getContentSize().width - 2 * kTextInset;
    row.label->setString(text);
    if (row.label->getContentSize().width <= room) {
        return;
    }
    // The end of a long address or label says most: it is kept, the start gives way.
    std::size_t start = 0;
    while (start < text.size() && row.label->getContentSize().width > room) {
        // An eighth of what is left goes at a time, so a long text needs few measurements: from 80
        // bytes first 10 are cut, then 8 of the remaining 70. The minimum of one byte keeps the
        // loop moving when fewer than eight are left. If nothing fits, the loop ends with the
        // ellipsis alone.
        start = std::min(text.size(), start + std::max<std::size_t>(1, (text.size() - start) / 8));
        // The cut may fall inside a UTF-8 character; its remaining bytes are skipped so that the
        // label gets whole characters only.
        while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            ++start;
        }
        row.label->setString(kEllipsis + text.substr(start));
    }
}

void BrowserPanel::showFields() {
    const bool addressFocused = _focus == Field::Address;
    applyColour(_address.background, addressFocused ? kFocusedFieldColour : kFieldColour);
    // The caret is added to the shown text only, never to the stored one. As setRowText keeps the
    // end of a long text, the caret stays in sight while typing.
    setRowText(_address, _addressText + (addressFocused ? kCaret : ""));
    const bool findFocused = _focus == Field::Find;
    applyColour(_find.background, findFocused ? kFocusedFieldColour : kFieldColour);
    if (_findText.empty() && !findFocused) {
        setRowText(_find, "Find (Ctrl+F)", true);
    } else {
        setRowText(_find, _findText + (findFocused ? kCaret : ""));
    }
    setRowText(_copyLink, "Copy link to this view");
}

void BrowserPanel::showFound() {
    for (std::size_t i = 0; i < _foundRows.size(); ++i) {
        Row& row = _foundRows[i];
        // Labels found beyond the last row have no row of their own, but findNext still steps to
        // them. Hidden rows take no taps, since rowAt skips them.
        const bool shown = i < _found.size();
        row.background->setVisible(shown);
        if (!shown) {
            continue;
        }
        // An index of 0 alone does not mean the first label was visited, so nothing is highlighted
        // until the view has gone to one.
        const bool current = _foundVisited && i == _foundIndex;
        applyColour(row.background, current ? kCurrentFoundColour : kFieldColour);
        setRowText(row, _found[i].text);
    }
}

void BrowserPanel::showHistory() {
    Director* director = Director::getInstance();
    // The screens below this one on the stack, nearest first.
    std::size_t below = 0;
    // Counting from the size down to 1 and using index - 1 keeps the unsigned index from wrapping.
    // If this screen is not on the stack, `below` stays 0 and no row is shown.
    for (std::size_t index = director->getSceneStackSize(); index > 0; --index) {
        if (director->getSceneAt(index - 1) == _scene) {
            below = index - 1;
            break;
        }
    }
    const float bottomRoom = _panel->getContentSize().height;
    for (std::size_t i = 0; i < _historyRows.size(); ++i) {
        Row& row = _historyRows[i];
        const bool shown = i < below && row.background->getPositionY() >= 0.0f && bottomRoom > 0.0f;
        row.background->setVisible(shown);
        // Cleared first, so that a row no longer shown does not keep the action for an earlier
        // stack.
        row.action = nullptr;
        if (!shown) {
            continue;
        }
        // With three scenes on the stack and this one on top, `below` is 2: row 0 stands for index
        // 1 and row 1 for index 0. The index is captured as it is now, so the rows have to be
        // filled again after the stack has changed.
        const std::size_t index = below - 1 - i;
        // A scene of another type has no address to show and is listed under a general name.
        const auto* screen = dynamic_cast<const Navigate2D*>(director->getSceneAt(index));
        setRowText(row, screen != nullptr ? addressOf(*screen) : std::string("Screen"));
        row.action = [index] { goBackToLevel(index + 1); };
    }
    _historyHeading->setVisible(below > 0);
}

// [SECTION] Hit testing ------------------------------------------------------------------------------

bool BrowserPanel::isInWindow() const {
    // The panel waits beyond the window's right edge. As soon as its left edge is inside, even
    // halfway through the slide, it counts as being there and takes input.
    return _panel->getPositionX() < Director::getInstance()->getVisibleSize().width;
}

bool BrowserPanel::isOverPanel(const Vec2& windowPoint) const {
    return isInWindow() && _panel->getBoundingBox().containsPoint(windowPoint);
}

BrowserPanel::Row* BrowserPanel::rowAt(const Vec2& windowPoint) {
    if (!isOverPanel(windowPoint)) {
        return nullptr;
    }
    // The rows are children of this node, not of the panel itself; their boxes can be compared
    // with a point in panel space because this node sits at the panel's origin.
    const Vec2 local = _panel->convertToNodeSpace(windowPoint);
    const auto hit = [&local](Row& row) {
        // A hidden row keeps its position and size, so its box alone would still be hit.
        return row.background->isVisible() && row.background->getBoundingBox().containsPoint(local);
    };
    for (Row* row : {&_address, &_copyLink, &_find}) {
        if (hit(*row)) {
            return row;
        }
    }
    for (Row& row : _foundRows) {
        if (hit(row)) {
            return &row;
        }
    }
    for (Row& row : _historyRows) {
        if (hit(row)) {
            return &row;
        }
    }
    return nullptr;
}

// [SECTION] Fields -----------------------------------------------------------------------------------

void BrowserPanel::panelOpening() {
    // Whatever was typed in the address field before and not opened is discarded here, while the
    // find text and its results are kept.
    _addressText = shownAddress(_scene->screenPath);
    showHistory();
    showFields();
    showFound();
}

void BrowserPanel::panelClosing() {
    focus(Field::None);
}

void BrowserPanel::focusAddress() {
    _addressText = shownAddress(_scene->screenPath);
    focus(Field::Address);
    // Set after the call to focus, which clears it.
    _replaceOnType = true;
}

void BrowserPanel::focusFind() {
    focus(Field::Find);
    // The old search text stays in view and Enter goes on with it; typing starts a new one.
    _replaceOnType = true;
}

void BrowserPanel::focus(Field field) {
    _focus = field;
    // Entering a field by a tap or Tab therefore adds to its text. focusAddress and focusFind turn
    // replacing on again afterwards.
    _replaceOnType = false;
    engine::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (field == Field::None) {
        dispatcher->removeEventListener(_keyboardListener);
    } else {
        dispatcher->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
    }
    showFields();
}

void BrowserPanel::edit(const std::string& typed) {
    const std::string kept = withoutControlCharacters(typed);
    // Any focus other than the address field means the find field here, so a caller has to make
    // sure that some field is focused, as onKeyPressed and the text listener do.
    std::string& text = _focus == Field::Address ? _addressText : _findText;
    if (_replaceOnType) {
        text.clear();
        _replaceOnType = false;
    }
    text += kept;
    showFields();
    // The search runs again on each change, whereas the address is read only when Enter is
    // pressed.
    if (_focus == Field::Find) {
        findChanged();
    }
}

void BrowserPanel::eraseLastCharacter() {
    std::string& text = _focus == Field::Address ? _addressText : _findText;
    // While replacing is pending the old text behaves as if it were selected, so one Backspace
    // removes all of it.
    if (_replaceOnType) {
        text.clear();
        _replaceOnType = false;
    } else if (!text.empty()) {
        text.erase(lastCharacterStart(text, text.size()));
    }
    showFields();
    if (_focus == Field::Find) {
        findChanged();
    }
}

// Returns whether the key was used up; the listener stops the event only then. Characters are not
// added here but come separately through onTextInput, so a plain V, L or F is merely kept from the
// screen's own shortcuts.
bool BrowserPanel::onKeyPressed(KeyCode key, engine::Event* event) {
    if (_focus == Field::None) {
        return false;
    }
    const KeyModifiers modifiers = static_cast<engine::EventKeyboard*>(event)->getModifiers();
    const bool ctrl = modifiers.has(KeyModifiers::CTRL);
    switch (key) {
        case KeyCode::KEY_ENTER:
        case KeyCode::KEY_KP_ENTER:
            if (_focus == Field::Address) {
                openTypedAddress();
            } else {
                findNext();
            }
            return true;
        case KeyCode::KEY_F3:
            // Works from the address field too, and then uses the text last entered in the find
            // field.
            findNext();
            return true;
        case KeyCode::KEY_BACKSPACE:
            eraseLastCharacter();
            return true;
        case KeyCode::KEY_ESCAPE:
            // The field lets go, and Escape goes on to close the panel.
            focus(Field::None);
            return false;
        case KeyCode::KEY_TAB:
            focus(_focus == Field::Address ? Field::Find : Field::Address);
            return true;
        case KeyCode::KEY_V:
            if (ctrl) {
                if (engine::GLView* view = Director::getInstance()->getOpenGLView()) {
                    edit(view->getClipboardText());
                }
            }
            return true;
        case KeyCode::KEY_L:
            if (ctrl) {
                focusAddress();
            }
            return true;
        case KeyCode::KEY_F:
            if (ctrl) {
                focusFind();
            }
            return true;
        case KeyCode::KEY_Q:
            // Ctrl+Q still ends the program.
            return !ctrl;
        default:
            // Keys without a meaning for the field are used up as well, so that typing does not
            // set off the screen's shortcuts.
            return true;
    }
}

// [SECTION] Actions ----------------------------------------------------------------------------------

void BrowserPanel::openTypedAddress() {
    const ScreenAddressReading reading = readScreenAddress(_addressText);
    if (!reading.address) {
        // The field keeps the keyboard and its text, so the address can be corrected and tried
        // again.
        LoadingStatus::shared().showNotice("Cannot open \"" + shownAddress(_addressText) +
                                           "\": " + reading.problem);
        return;
    }
    focus(Field::None);
    const std::optional<engine::Rect> view = reading.address->view;
    // Captures the view by value and nothing of this panel, so it does not depend on the panel
    // still existing when fetchScreen calls it. An address without a view leaves the new screen's
    // view alone.
    const auto show = [view](Navigate2D* screen) {
        Director::getInstance()->pushScene(screen);
        if (view) {
            screen->setViewRect(*view);
        }
    };
    if (reading.address->kind == ScreenAddress::Kind::DataFile) {
        show(loadScreenFromFile(reading.address->location));
    } else {
        fetchScreen(reading.address->location, show);
    }
}

void BrowserPanel::copyLinkToView() {
    if (engine::GLView* view = Director::getInstance()->getOpenGLView()) {
        // A password in the screen's URL is not handed on with the link.
        view->setClipboardText(viewLinkFor(shownAddress(_scene->screenPath), _scene->getViewRect()));
    }
}

void BrowserPanel::findChanged() {
    _found = findLabels(*_scene, _findText);
    // The view does not move while the user types; the next Enter or F3 starts at the first label
    // of the new list.
    _foundIndex = 0;
    _foundVisited = false;
    showFound();
}

void BrowserPanel::findNext() {
    if (_found.empty()) {
        // An empty list is searched for again, as the screen may have gained matching labels since
        // the text was entered.
        findChanged();
    }
    if (_found.empty()) {
        return;
    }
    // The remainder wraps round: with three labels, index 2 is followed by 3 % 3 = 0. The return
    // above rules out a division by zero.
    goToFound(_foundVisited ? (_foundIndex + 1) % _found.size() : 0);
}

void BrowserPanel::goToFound(std::size_t index) {
    // A row's index is fixed while the list may be shorter than the rows, or may have shrunk
    // since.
    if (index >= _found.size()) {
        return;
    }
    _foundIndex = index;
    _foundVisited = true;
    _scene->animateToViewRect(viewShowing(_found[index].bounds, Director::getInstance()->getVisibleSize()));
    showFound();
}

engine::Rect BrowserPanel::viewShowing(const engine::Rect& labelBounds, const engine::Size& window) {
    const float aspect = window.height / window.width;
    // Dividing the label's height by the aspect gives the width a view needs to hold that height,
    // so the tighter side decides. A label of 100 by 20 in a window of 1200 by 800 gives max(100,
    // 30) * 3 = 300 by 200. The window's width and height must not be zero.
    const float width =
        std::max(labelBounds.size.width, labelBounds.size.height / aspect) * kFoundLabelSurround;
    const float height = width * aspect;
    // The label's centre at the middle of the window's part left of the open panel.
    const float centreShare = kUncoveredWindowFraction / 2;
    // For that view 300 wide, the left edge lies 300 * 0.375 = 112.5 before the label's centre,
    // halfway across the free three quarters. Vertically the label is centred in the whole window.
    return {labelBounds.getMidX() - width * centreShare, labelBounds.getMidY() - height / 2, width, height};
}

}  // namespace velnorzui
