#pragma once

#include <cstdint>

namespace bench {

// Running totals of the GL calls that say what a frame asks of the driver.
struct GLCallCounts {
    std::uint64_t drawCalls = 0;
    std::uint64_t textureBinds = 0;
    std::uint64_t textureUploads = 0;  // glTexImage2D and glTexSubImage2D
    std::uint64_t shaderBuilds = 0;    // glCompileShader and glLinkProgram
    std::uint64_t framebufferBlits = 0;
    std::uint64_t finishes = 0;  // glFinish
};

// Starts counting every GL call of this process of the kinds above, whoever makes it (the engine's
// renderer or the minimal loop), by putting counting functions into libepoxy's dispatch pointers,
// through which every GL call of the process goes. Needs a current GL context; calling it again
// changes nothing. The counting costs an increment per call.
void startCountingGLCalls();
GLCallCounts glCallCounts();

}  // namespace bench
