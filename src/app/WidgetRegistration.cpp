#include "app/WidgetRegistration.h"

#include "screens/WidgetRegistry.h"
#include "widgets/Jump.h"
#include "widgets/Pyramid.h"
#include "widgets/StaticImages.h"
#include "widgets/ZUILabel.h"

namespace velnorzui {

void registerWidgetFactories() {
    widgetFactories.emplace("label", &widgets::createLabelWidget);
    widgetFactories.emplace("image", &widgets::createImageWidget);
    widgetFactories.emplace("jump", &widgets::createJumpWidget);
    widgetFactories.emplace("pyramid", &widgets::createPyramidWidget);
}

}  // namespace velnorzui
