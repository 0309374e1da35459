/*
 * Maps four names to the functions that create their widgets; emplace keeps an entry that is
 * already there, so a name registered earlier is not replaced.
 */
#include "app/WidgetRegistration.h"

#include "screens/WidgetRegistry.h"
#include "widgets/Jump.h"
#include "widgets/Pyramid.h"
#include "widgets/StaticImages.h"
#include "widgets/ZUILabel.h"

namespace velnorzui {

void registerWidgetFactories() {
    WidgetFactories& factories = widgetFactories();
    factories.emplace("label", &widgets::createLabelWidget);
    factories.emplace("image", &widgets::createImageWidget);
    factories.emplace("jump", &widgets::createJumpWidget);
    factories.emplace("pyramid", &widgets::createPyramidWidget);
}

}  // namespace velnorzui
