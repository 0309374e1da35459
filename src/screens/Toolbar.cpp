#include "navigation/Navigate2D.h"

namespace velnorzui {

// The toolbar (back, refresh, home and the side panel) is not built yet; a screen built from a
// document has only its canvas and cursor until it is.
void Navigate2D::createToolbar() {}

}  // namespace velnorzui
