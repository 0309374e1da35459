/*
 * Carries out one decoded key command on the scene through a single switch. Panning and zooming go
 * to the scene's ViewInput, Tab and activation work on the keyboard focus, and the toolbar keys
 * call whichever callbacks the screen has set. Full screen and quitting go to the window held by
 * the Director. ViewInput's keyboard listener decodes the key press and passes the result here, so
 * the two classes call each other: this one sends the view commands back to runViewCommand.
 */
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"

// The navigation scene's keyboard commands.

namespace velnorzui {

using engine::Director;

// [SECTION] Keyboard ----------------------------------------------------------------------------------

void Navigate2D::runKeyCommand(KeyCommand command) {
    // Calling an empty std::function throws std::bad_function_call, so the check turns a key whose
    // action is unset into one that does nothing.
    const auto runToolbar = [](const std::function<void()>& action) {
        if (action) {
            action();
        }
    };
    switch (command) {
        case KeyCommand::None:
            break;
        case KeyCommand::PanLeft:
        case KeyCommand::PanRight:
        case KeyCommand::PanUp:
        case KeyCommand::PanDown:
        case KeyCommand::ZoomIn:
        case KeyCommand::ZoomOut:
            // The returned bool can be dropped: runViewCommand answers false only for commands
            // other than the six listed here.
            _input.runViewCommand(command);
            break;
        case KeyCommand::FocusNext:
        case KeyCommand::FocusPrevious:
            // Widgets added or changed since the last frame are met first, so that Tab sees them.
            meetNewWidgets();
            _keyboardFocus.move(command == KeyCommand::FocusNext ? KeyboardFocus::Direction::Forward
                                                                 : KeyboardFocus::Direction::Backward,
                                _widgetViewIndex, *this, Director::getInstance()->getVisibleSize());
            break;
        case KeyCommand::ActivateFocused:
            // Having the focus is not enough. The widget is asked again at the key press whether
            // it is focusable, and a refusal leaves the key without effect.
            if (ZUINode* focused = _keyboardFocus.focused(); focused != nullptr && focused->isFocusable()) {
                focused->activate();
            }
            break;
        case KeyCommand::Back:
            runToolbar(_toolbarActions.back);
            break;
        case KeyCommand::Forward:
            runToolbar(_toolbarActions.forward);
            break;
        case KeyCommand::Home:
            // The home screen has no toolbar: there Home brings back its first view.
            if (_toolbarActions.home) {
                // A home action, when set, wins whatever the depth of the scene stack. Without
                // one, a screen stacked above another ignores the key.
                _toolbarActions.home();
            } else if (Director::getInstance()->getSceneStackSize() <= 1) {
                animateToViewRect(initialViewRect);
            }
            break;
        case KeyCommand::OpenAddress:
            runToolbar(_toolbarActions.openAddress);
            break;
        case KeyCommand::FindOnScreen:
            runToolbar(_toolbarActions.findOnScreen);
            break;
        case KeyCommand::FindNext:
            runToolbar(_toolbarActions.findNext);
            break;
        case KeyCommand::Refresh:
            runToolbar(_toolbarActions.refresh);
            break;
        case KeyCommand::Reload:
            runToolbar(_toolbarActions.reload);
            break;
        case KeyCommand::ClosePanel:
            runToolbar(_toolbarActions.closePanel);
            break;
        case KeyCommand::ToggleFullScreen:
            // With no window there is nothing to switch, and the key is ignored.
            if (engine::GLView* view = Director::getInstance()->getOpenGLView()) {
                view->toggleFullscreen();
            }
            break;
        case KeyCommand::Quit:
            // As closing the window does: the application loop ends after this frame.
            if (engine::GLView* view = Director::getInstance()->getOpenGLView()) {
                view->end();
            } else {
                // Without a window to close, the Director is ended directly, so the command still
                // quits.
                Director::getInstance()->end();
            }
            break;
    }
}

}  // namespace velnorzui
