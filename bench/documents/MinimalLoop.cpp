/*
 * Draws one fixed scene of textured quads with plain GL at about 60 frames a second and reports
 * what its frames cost. The window and context come first, then the shaders, vertices and texture,
 * which stay unchanged through the loop. Warm-up frames run before anything is measured; after
 * them each frame is marked, the next scripted input is pushed, and the scene is drawn and
 * swapped. The report takes its frame figures once the loop has ended.
 */
#include "MinimalLoop.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "FrameStatistics.h"
#include "GLCallCounter.h"
#include "ScriptedInput.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmUpFrames = 30;
// In frame intervals; five are about 83 ms.
constexpr int kMostFramesBehind = 5;

// Maps window pixels, with the origin at the lower left, to clip space: x of 0, 480 and 960 become
// -1, 0 and 1. The divisors are half of kWidth and kHeight and must change with them.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
out vec2 textureUv;
void main() {
    textureUv = uv;
    gl_Position = vec4(position / vec2(480.0, 320.0) - 1.0, 0.0, 1.0);
})";

const char* const kFragmentShader = R"(#version 330 core
in vec2 textureUv;
uniform sampler2D picture;
out vec4 colour;
void main() {
    colour = texture(picture, textureUv);
})";

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// 100 quads of 64 x 40 pixels on a 10 x 10 grid of 96 x 64 cells, in window pixels.
std::vector<float> quadVertices() {
    std::vector<float> vertices;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            // The offsets centre a quad in its cell: (96 - 64) / 2 = 16 and (64 - 40) / 2 = 12.
            const float x0 = 96.0f * static_cast<float>(column) + 16.0f;
            const float y0 = 64.0f * static_cast<float>(row) + 12.0f;
            const float x1 = x0 + 64.0f;
            const float y1 = y0 + 40.0f;
            // Two triangles, each corner holding x, y, u, v. The v coordinate is 1 at the bottom
            // and 0 at the top, so the first row of the picture in memory appears uppermost.
            const float corners[6][4] = {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0},
                                         {x0, y0, 0, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
            for (const auto& corner : corners) {
                vertices.insert(vertices.end(), corner, corner + 4);
            }
        }
    }
    return vertices;
}

}  // namespace

CaseReport runMinimalLoop(int passes) {
    CaseReport report;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        report.set("error", "no-video");
        return report;
    }
    // SDL reads these attributes when the window and context are created, so they must be set
    // before.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("minimal loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        report.set("error", "no-gl-context");
        return report;
    }
    // Swapping does not wait for the display; the deadline in the loop sets the pace instead.
    SDL_GL_SetSwapInterval(0);

    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentShader));
    glLinkProgram(program);
    glUseProgram(program);

    const std::vector<float> vertices = quadVertices();
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    // Each vertex is four floats, 16 bytes: the position at offset 0 and the texture coordinates
    // at offset 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);

    std::vector<unsigned char> pixels(64 * 40 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Every fourth byte is alpha and varies like the rest, so blending has partly transparent
        // pixels to work on.
        pixels[i] = static_cast<unsigned char>((i * 7) % 251);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps, without which
    // the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 40, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The same input as the program gets, read and ignored, so that the phases line up.
    ScriptedInput script(SDL_GetWindowID(window), passes);
    const int frames = kWarmUpFrames + ScriptedInput::kFramesPerPass * passes;
    // The room covers the warm-up frames too, so it exceeds what is stored and the vector need not
    // grow during the loop.
    FrameStatistics statistics(static_cast<std::size_t>(frames));
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    Clock::time_point deadline = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        if (frame == kWarmUpFrames) {
            // Installed just before the first mark, which then serves as the baseline for the call
            // counts.
            startCountingGLCalls();
        }
        if (frame >= kWarmUpFrames) {
            statistics.markFrame(script.motion());
            script.pushNextFrame();
        }
        glClearColor(0.1f, 0.12f, 0.19f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // 100 quads of 6 corners are 600 vertices, drawn in one call.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 4));
        SDL_GL_SwapWindow(window);

        // The deadline moves by a fixed step, not from the current time, so the frames after a
        // slow one skip their sleep until the schedule is met again.
        deadline += interval;
        const Clock::time_point now = Clock::now();
        // A loop 50 ms late, three intervals, still catches up; beyond five the debt is dropped,
        // so a long stall is not followed by a burst of unpaced frames.
        if (now - deadline > interval * kMostFramesBehind) {
            deadline = now;
        } else if (deadline > now) {
            std::this_thread::sleep_until(deadline);
        }
    }
    report.setFrames(statistics);
    // Must match the 10 x 10 quads built by quadVertices.
    report.set("widgets", 100);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    report.setPeakMemory();
    return report;
}

}  // namespace bench
