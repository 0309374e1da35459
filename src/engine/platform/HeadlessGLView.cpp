#include "engine/platform/HeadlessGLView.h"

namespace engine {

HeadlessGLView::HeadlessGLView(const Size& visibleSize) : GLView(visibleSize, "headless") {}

GLView* GLView::createHeadless(const Size& visibleSize) {
    auto* view = new HeadlessGLView(visibleSize);
    view->autorelease();
    return view;
}

}  // namespace engine
