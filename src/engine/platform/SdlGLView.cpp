#include "engine/platform/SdlGLView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/base/Director.h"
#include "engine/platform/Cursor.h"
#include "engine/platform/DesktopInput.h"
#include "engine/platform/DisplayProbe.h"
#include "engine/platform/GLState.h"
#include "engine/platform/SdlKeys.h"
#include "engine/renderer/GLRenderer.h"

namespace engine {

GLView* GLView::create(const std::string& name) {
    return SdlGLView::open(name);
}

namespace {

// A display that does not answer within this time is taken as no display at all.
constexpr std::chrono::milliseconds kDisplayAnswerDeadline(1000);

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool startDriver(const char* driver) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Starts SDL's video on a display a person can see. Left to itself SDL falls back to its
// offscreen driver when there is no display, and the program would run on with no window
// anyone sees; a driver named in SDL_VIDEODRIVER is taken as it is. Says why on stderr when
// there is no display, in one line.
bool startVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    if (!environment("SDL_VIDEODRIVER").empty()) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        std::fprintf(stderr, "velnorzui: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    const std::string x11 = environment("DISPLAY");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    std::string problem = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    if (!x11.empty()) {
        const DisplayAnswer answer = probeXDisplay(x11, kDisplayAnswerDeadline);
        if (answer.answered && startDriver("x11")) {
            return true;
        }
        problem = answer.answered ? std::string(SDL_GetError()) : answer.problem;
    }
    if (!wayland.empty()) {
        if (startDriver("wayland")) {
            return true;
        }
        problem = SDL_GetError();
    }
    std::fprintf(stderr, "velnorzui: cannot open a window: %s\n", problem.c_str());
    return false;
}

}  // namespace

SdlGLView* SdlGLView::open(const std::string& title) {
    if (!startVideo()) {
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWidth, kDefaultHeight,
        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        std::fprintf(stderr, "velnorzui: no window: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0) {
        std::fprintf(stderr, "velnorzui: no OpenGL 3.3 context: %s\n", SDL_GetError());
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
        return nullptr;
    }
    auto* view = new SdlGLView(title, window, context);
    view->autorelease();
    return view;
}

SdlGLView::SdlGLView(const std::string& title, SDL_Window* window, void* context)
    : GLView(Size(static_cast<float>(kDefaultWidth), static_cast<float>(kDefaultHeight)), title),
      _window(window),
      _context(context),
      _wakeUpEvent(SDL_RegisterEvents(1)) {
    // Room for the toolbar's buttons; smaller windows show nothing anyone could use.
    SDL_SetWindowMinimumSize(_window, kMinimumWidth, kMinimumHeight);
    // Frames are paced by the application loop, not by the display.
    SDL_GL_SetSwapInterval(0);
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    setHasGLContext(true, maxTextureSize);
    // A new context starts with its own clear colour and the pointer shown: give it the program's.
    applyClearColor(getClearColor());
    showSystemCursor(isCursorShown());
    _renderer = std::make_unique<GLRenderer>(getVisibleSize(), kDefaultWidth, kDefaultHeight);
    readWindowSize();
}

SdlGLView::~SdlGLView() {
    // The renderer's GL objects go while their context is still current.
    _renderer.reset();
    setHasGLContext(false);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    SDL_DestroyWindow(_window);
    // SDL's video part stays up for the rest of the process: shutting it down would unload the
    // GL driver, and a later window (tests open many) would load it again.
}

Renderer& SdlGLView::getRenderer() {
    return *_renderer;
}

void SdlGLView::swapBuffers() {
    SDL_GL_SwapWindow(_window);
}

void SdlGLView::applyClearColor(const Color4F& color) {
    ::glClearColor(color.r, color.g, color.b, color.a);
}

void SdlGLView::showSystemCursor(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlGLView::setClipboardText(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

std::string SdlGLView::getClipboardText() const {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) {
        return {};
    }
    std::string copied(text);
    SDL_free(text);
    return copied;
}

// [SECTION] Size and full screen ---------------------------------------------------------------------

void SdlGLView::readWindowSize() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(_window, &width, &height);
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(_window, &drawableWidth, &drawableHeight);
    const Size points(static_cast<float>(width), static_cast<float>(height));
    const Size pixels(static_cast<float>(drawableWidth), static_cast<float>(drawableHeight));
    if (frameSizeChanged(points, pixels)) {
        _renderer->setSurfaceSize(getVisibleSize(), static_cast<int>(getDrawableSize().width),
                                  static_cast<int>(getDrawableSize().height));
    }
}

void SdlGLView::setFrameSize(float width, float height) {
    SDL_SetWindowSize(_window, static_cast<int>(width), static_cast<int>(height));
}

void SdlGLView::setFullscreen(bool fullscreen) {
    SDL_SetWindowFullscreen(_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool SdlGLView::isFullscreen() const {
    return (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// [SECTION] Waiting -----------------------------------------------------------------------------------

namespace {
// Waiting is bounded even without a wake-up time: a signal caught on another thread (SIGTERM)
// becomes a quit request only when SDL next reads its events.
constexpr int kLongestWaitMilliseconds = 250;
}  // namespace

bool SdlGLView::waitForEvents(double seconds) {
    int milliseconds = kLongestWaitMilliseconds;
    if (seconds >= 0.0) {
        // Rounded up: waking before the time would only wait again.
        milliseconds = std::min(milliseconds, static_cast<int>(std::ceil(seconds * 1000.0)));
    }
    return SDL_WaitEventTimeout(nullptr, milliseconds) == 1;
}

void SdlGLView::wakeUp() {
    if (_wakeUpEvent == static_cast<std::uint32_t>(-1)) {
        return;
    }
    SDL_Event event{};
    event.type = _wakeUpEvent;
    SDL_PushEvent(&event);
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

void SdlGLView::pollEvents() {
    DesktopInput& input = getInput();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:  // also what SIGINT and SIGTERM become
                requestClose();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    requestClose();
                } else if (event.window.event == SDL_WINDOWEVENT_HIDDEN ||
                           event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    setShown(false);
                } else if (event.window.event == SDL_WINDOWEVENT_SHOWN ||
                           event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           event.window.event == SDL_WINDOWEVENT_RESTORED ||
                           event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                    setShown(true);
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    input.cancelAllTouches();
                } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                           event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                    readWindowSize();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // Touch screens also produce mouse events; their fingers arrive as finger events.
                DesktopInput::Button button = DesktopInput::Button::LEFT;
                if (event.button.which != SDL_TOUCH_MOUSEID && toButton(event.button.button, button)) {
                    input.mouseButton(button, event.type == SDL_MOUSEBUTTONDOWN,
                                      static_cast<float>(event.button.x), static_cast<float>(event.button.y));
                }
                break;
            }
            case SDL_MOUSEMOTION:
                if (event.motion.which != SDL_TOUCH_MOUSEID) {
                    input.mouseMotion(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
                }
                break;
            case SDL_MOUSEWHEEL:
                if (event.wheel.which != SDL_TOUCH_MOUSEID) {
                    float steps = event.wheel.preciseY;
                    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                        steps = -steps;
                    }
                    input.mouseWheel(steps);
                }
                break;
            case SDL_FINGERDOWN:
                input.fingerDown(static_cast<long long>(event.tfinger.fingerId),
                                 event.tfinger.x * getVisibleSize().width,
                                 event.tfinger.y * getVisibleSize().height);
                break;
            case SDL_FINGERMOTION:
                input.fingerMotion(static_cast<long long>(event.tfinger.fingerId),
                                   event.tfinger.x * getVisibleSize().width,
                                   event.tfinger.y * getVisibleSize().height);
                break;
            case SDL_FINGERUP:
                input.fingerUp(static_cast<long long>(event.tfinger.fingerId),
                               event.tfinger.x * getVisibleSize().width,
                               event.tfinger.y * getVisibleSize().height);
                break;
            case SDL_KEYDOWN:
                input.keyPressed(keyCodeFromSdl(event.key.keysym.sym),
                                 keyModifiersFromSdl(event.key.keysym.mod), event.key.repeat != 0);
                break;
            case SDL_TEXTINPUT:
                input.textEntered(event.text.text);
                break;
            case SDL_KEYUP:
                input.keyReleased(keyCodeFromSdl(event.key.keysym.sym),
                                  keyModifiersFromSdl(event.key.keysym.mod));
                break;
            default:
                break;
        }
    }
}

// [SECTION] Read-back --------------------------------------------------------------------------------

std::vector<unsigned char> SdlGLView::readPixels() const {
    if (!_renderer->isFrameReadBack()) {
        // From now on every frame drawn is kept for reading: the next one is drawn even if
        // nothing changes, so that what is read is a whole frame.
        if (Director* director = Director::peekInstance()) {
            director->getFrameDemand().requestRedraw();
        }
    }
    const std::vector<std::uint8_t> bottomUp = _renderer->readFrameBottomUp();
    const auto rowBytes = static_cast<std::size_t>(_renderer->getDrawableWidth()) * 4;
    const auto rows = static_cast<std::size_t>(_renderer->getDrawableHeight());
    if (bottomUp.size() != rowBytes * rows) {
        return {};  // resized since the last frame: no frame of this size has been drawn yet
    }
    std::vector<unsigned char> pixels(bottomUp.size());
    for (std::size_t row = 0; row < rows; ++row) {
        std::copy_n(bottomUp.data() + rowBytes * (rows - 1 - row), rowBytes, pixels.data() + rowBytes * row);
    }
    return pixels;
}

}  // namespace engine
