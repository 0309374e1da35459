#pragma once

namespace rest_bench {

// The baseline: an SDL window with a GL 3.3 context that draws one frame and then only waits for
// events (SDL_WaitEventTimeout) until it is closed or terminated. 0 on a normal end.
int runTrivialWaitingProgram();

}  // namespace rest_bench
