#include "screens/WidgetRegistry.h"

#include "widgets/Jump.h"
#include "widgets/StaticImages.h"
#include "widgets/ZUILabel.h"

namespace velnorzui {

std::map<std::string, WidgetFactory> widgetFactories;

void registerWidgetFactories() {
    widgetFactories.emplace("label", &widgets::createLabelWidget);
    widgetFactories.emplace("image", &widgets::createImageWidget);
    widgetFactories.emplace("jump", &widgets::createJumpWidget);
}

}  // namespace velnorzui
