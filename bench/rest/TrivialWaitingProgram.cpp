/*
 * Opens a double-buffered OpenGL window, paints it white once and then blocks in SDL's event wait,
 * painting again only when an expose event arrives.
 */
#include "TrivialWaitingProgram.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

namespace rest_bench {

int runTrivialWaitingProgram() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    // Set before the window is created, since SDL uses these when it makes the window and its
    // context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("trivial", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 640,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "no window or context: %s\n", SDL_GetError());
        return 1;
    }
    bool draw = true;
    while (true) {
        if (draw) {
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
            draw = false;
        }
        SDL_Event event;
        // Zero means 250 ms passed without an event: there is nothing to read from it, and draw is
        // still false, so the next pass goes straight back to waiting.
        if (SDL_WaitEventTimeout(&event, 250) == 0) {
            continue;
        }
        if (event.type == SDL_QUIT) {
            break;
        }
        draw = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED;
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace rest_bench
