#include "screens/WidgetRegistry.h"

namespace velnorzui {

std::map<std::string, WidgetFactory> widgetFactories;

}  // namespace velnorzui
