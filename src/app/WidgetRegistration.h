#pragma once

namespace velnorzui {

// Fills the widget registry (`widgetFactories`) with "label", "image", "jump" and "pyramid". The application
// calls it once when it starts, and so do tests and tools that build screens; calling it again
// changes nothing.
void registerWidgetFactories();

}  // namespace velnorzui
