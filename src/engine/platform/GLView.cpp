#include "engine/platform/GLView.h"

#include <utility>

#include "engine/platform/DesktopInput.h"

namespace engine {

GLView::GLView(const Size& visibleSize, std::string title)
    : _visibleSize(visibleSize),
      _title(std::move(title)),
      _input(std::make_unique<DesktopInput>(visibleSize)) {}

GLView::~GLView() = default;

}  // namespace engine
