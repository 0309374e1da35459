/*
 * Hands out, by reference, the widget factory map kept in the current engine's program state.
 */
#include "screens/WidgetRegistry.h"

#include "engine/base/Engine.h"

namespace velnorzui {

namespace {
struct Registry {
    WidgetFactories factories;
};
}  // namespace

WidgetFactories& widgetFactories() {
    return engine::Engine::get().programState<Registry>().factories;
}

}  // namespace velnorzui
