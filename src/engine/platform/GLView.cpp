#include "engine/platform/GLView.h"

#include <algorithm>
#include <cstdio>

#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/platform/DesktopInput.h"
#include "engine/platform/GLState.h"
#include "engine/renderer/GLRenderer.h"
#include "engine/renderer/Renderer.h"

namespace engine {

namespace {

// What a headless view draws with: nothing.
class NullRenderer : public Renderer {
  public:
    void beginFrame() override {}
    void drawQuad(const Texture2D* /*texture*/, const Quad& /*quad*/) override {}
    void endFrame() override {}
};

}  // namespace

struct GLView::Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width = 0;
    int height = 0;

    ~Window() {
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        // SDL's video part stays up for the rest of the process: shutting it down would unload the
        // GL driver, and a later window (tests open many) would load it again.
    }
};

GLView::GLView() = default;

GLView::~GLView() {
    // The renderer's GL objects go while their context is still current.
    _renderer.reset();
    if (_window != nullptr) {
        setHasGLContext(false);
        _window.reset();
    }
}

GLView* GLView::createHeadless(const Size& visibleSize) {
    auto* view = new GLView();
    view->_visibleSize = visibleSize;
    view->_title = "headless";
    view->_renderer = std::make_unique<NullRenderer>();
    view->_input = std::make_unique<DesktopInput>(visibleSize);
    view->autorelease();
    return view;
}

GLView* GLView::create(const std::string& name) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "velnorzui: no video: %s\n", SDL_GetError());
        return nullptr;
    }
    auto window = std::make_unique<Window>();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    window->window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      kDefaultWidth, kDefaultHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window->window == nullptr) {
        std::fprintf(stderr, "velnorzui: no window: %s\n", SDL_GetError());
        return nullptr;
    }
    window->context = SDL_GL_CreateContext(window->window);
    if (window->context == nullptr || SDL_GL_MakeCurrent(window->window, window->context) != 0) {
        std::fprintf(stderr, "velnorzui: no OpenGL 3.3 context: %s\n", SDL_GetError());
        return nullptr;
    }
    // Frames are paced by the application loop, not by the display.
    SDL_GL_SetSwapInterval(0);
    SDL_GL_GetDrawableSize(window->window, &window->width, &window->height);
    setHasGLContext(true);

    auto* view = new GLView();
    view->_visibleSize = Size(static_cast<float>(kDefaultWidth), static_cast<float>(kDefaultHeight));
    view->_title = name;
    view->_renderer = std::make_unique<GLRenderer>(view->_visibleSize, window->width, window->height);
    view->_input = std::make_unique<DesktopInput>(view->_visibleSize);
    view->_window = std::move(window);
    view->autorelease();
    return view;
}

bool GLView::isHeadless() const {
    return _window == nullptr;
}

Renderer& GLView::getRenderer() {
    return *_renderer;
}

void GLView::swapBuffers() {
    if (_window != nullptr) {
        SDL_GL_SwapWindow(_window->window);
    }
}

// [SECTION] Input ------------------------------------------------------------------------------------

namespace {

bool toButton(Uint8 sdlButton, DesktopInput::Button& button) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            button = DesktopInput::Button::LEFT;
            return true;
        case SDL_BUTTON_RIGHT:
            button = DesktopInput::Button::RIGHT;
            return true;
        case SDL_BUTTON_MIDDLE:
            button = DesktopInput::Button::MIDDLE;
            return true;
        default:
            return false;
    }
}

}  // namespace

void GLView::pollEvents() {
    if (_window == nullptr) {
        return;
    }
    const float width = _visibleSize.width;
    const float height = _visibleSize.height;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:  // also what SIGINT and SIGTERM become
                _shouldClose = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    _shouldClose = true;
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    _input->cancelAllTouches();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // Touch screens also produce mouse events; their fingers arrive as finger events.
                DesktopInput::Button button = DesktopInput::Button::LEFT;
                if (event.button.which != SDL_TOUCH_MOUSEID && toButton(event.button.button, button)) {
                    _input->mouseButton(button, event.type == SDL_MOUSEBUTTONDOWN,
                                        static_cast<float>(event.button.x),
                                        static_cast<float>(event.button.y));
                }
                break;
            }
            case SDL_MOUSEMOTION:
                if (event.motion.which != SDL_TOUCH_MOUSEID) {
                    _input->mouseMotion(static_cast<float>(event.motion.x),
                                        static_cast<float>(event.motion.y));
                }
                break;
            case SDL_MOUSEWHEEL:
                if (event.wheel.which != SDL_TOUCH_MOUSEID) {
                    float steps = event.wheel.preciseY;
                    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                        steps = -steps;
                    }
                    _input->mouseWheel(steps);
                }
                break;
            case SDL_FINGERDOWN:
                _input->fingerDown(static_cast<long long>(event.tfinger.fingerId), event.tfinger.x * width,
                                   event.tfinger.y * height);
                break;
            case SDL_FINGERMOTION:
                _input->fingerMotion(static_cast<long long>(event.tfinger.fingerId), event.tfinger.x * width,
                                     event.tfinger.y * height);
                break;
            case SDL_FINGERUP:
                _input->fingerUp(static_cast<long long>(event.tfinger.fingerId), event.tfinger.x * width,
                                 event.tfinger.y * height);
                break;
            default:
                break;
        }
    }
}

// [SECTION] Read-back --------------------------------------------------------------------------------

std::vector<unsigned char> GLView::readPixels() const {
    std::vector<unsigned char> pixels;
    if (_window == nullptr) {
        return pixels;
    }
    const auto& renderer = static_cast<const GLRenderer&>(*_renderer);
    const std::vector<std::uint8_t> bottomUp = renderer.readFrameBottomUp();
    const auto rowBytes = static_cast<std::size_t>(renderer.getDrawableWidth()) * 4;
    const auto rows = static_cast<std::size_t>(renderer.getDrawableHeight());
    pixels.resize(bottomUp.size());
    for (std::size_t row = 0; row < rows; ++row) {
        std::copy_n(bottomUp.data() + rowBytes * (rows - 1 - row), rowBytes, pixels.data() + rowBytes * row);
    }
    return pixels;
}

}  // namespace engine
