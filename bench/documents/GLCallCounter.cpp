/*
 * Counts selected GL calls by swapping libepoxy's dispatch pointers for functions that add one to
 * a total and then pass the call on. The macro makes a saved pointer and a counting function for
 * each entry point, startCountingGLCalls puts them in place once, and glCallCounts hands out the
 * totals. The totals are never reset, so a caller measures a stretch of work by subtracting two
 * readings.
 */
#include "GLCallCounter.h"

#include <epoxy/gl.h>

namespace bench {

namespace {

// Plain integers without locking, so the counted calls and the readings are expected on one
// thread.
GLCallCounts counts;
bool counting = false;

// One counting function per GL entry point. The saved pointer may be libepoxy's resolving stub,
// which on its first call overwrites the dispatch pointer with the driver's function; the
// counting function then takes that one as its own and puts itself back.
#define VELNORZUI_COUNTED_GL_CALL(name, counter, parameters, arguments) \
    decltype(epoxy_##name) real_##name = nullptr;                       \
    void EPOXY_CALLSPEC counted_##name parameters {                     \
        ++counts.counter;                                               \
        real_##name arguments;                                          \
        if (epoxy_##name != counted_##name) {                           \
            real_##name = epoxy_##name;                                 \
            epoxy_##name = counted_##name;                              \
        }                                                               \
    }

// In each use the argument list must repeat the parameter names in the same order, since it is
// what the real function receives. Several entry points may share a counter: all six draw
// functions add to drawCalls, and a program linked from two shaders adds 3 to shaderBuilds, two
// compiles and one link. The wrappers return nothing, so this form suits only entry points that
// return void.
VELNORZUI_COUNTED_GL_CALL(glDrawElements, drawCalls, (GLenum m, GLsizei c, GLenum t, const void* i),
                          (m, c, t, i))
VELNORZUI_COUNTED_GL_CALL(glDrawArrays, drawCalls, (GLenum m, GLint f, GLsizei c), (m, f, c))
VELNORZUI_COUNTED_GL_CALL(glDrawElementsBaseVertex, drawCalls,
                          (GLenum m, GLsizei c, GLenum t, const void* i, GLint b), (m, c, t, i, b))
VELNORZUI_COUNTED_GL_CALL(glDrawRangeElements, drawCalls,
                          (GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t, const void* i),
                          (m, s, e, c, t, i))
VELNORZUI_COUNTED_GL_CALL(glDrawElementsInstanced, drawCalls,
                          (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n), (m, c, t, i, n))
VELNORZUI_COUNTED_GL_CALL(glDrawArraysInstanced, drawCalls, (GLenum m, GLint f, GLsizei c, GLsizei n),
                          (m, f, c, n))
VELNORZUI_COUNTED_GL_CALL(glBindTexture, textureBinds, (GLenum t, GLuint n), (t, n))
VELNORZUI_COUNTED_GL_CALL(glTexImage2D, textureUploads,
                          (GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum p, GLenum y,
                           const void* d),
                          (t, l, f, w, h, b, p, y, d))
VELNORZUI_COUNTED_GL_CALL(glTexSubImage2D, textureUploads,
                          (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum p, GLenum k,
                           const void* d),
                          (t, l, x, y, w, h, p, k, d))
VELNORZUI_COUNTED_GL_CALL(glCompileShader, shaderBuilds, (GLuint s), (s))
VELNORZUI_COUNTED_GL_CALL(glLinkProgram, shaderBuilds, (GLuint p), (p))
VELNORZUI_COUNTED_GL_CALL(glBlitFramebuffer, framebufferBlits,
                          (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h,
                           GLbitfield m, GLenum x),
                          (a, b, c, d, e, f, g, h, m, x))
VELNORZUI_COUNTED_GL_CALL(glFinish, finishes, (), ())

#undef VELNORZUI_COUNTED_GL_CALL

template <typename Function>
void install(Function& dispatch, Function& real, Function counted) {
    // The old pointer must be saved before it is replaced; the other way round, the counting
    // function would call itself without end.
    real = dispatch;
    dispatch = counted;
}

}  // namespace

void startCountingGLCalls() {
    // A second installation would save the counting functions as the real ones, and every counted
    // call would then recurse.
    if (counting) {
        return;
    }
    counting = true;
    // Each entry point wrapped above needs its line here; without it the calls go straight to the
    // driver and its counter misses them.
    install(epoxy_glDrawElements, real_glDrawElements, counted_glDrawElements);
    install(epoxy_glDrawArrays, real_glDrawArrays, counted_glDrawArrays);
    install(epoxy_glDrawElementsBaseVertex, real_glDrawElementsBaseVertex, counted_glDrawElementsBaseVertex);
    install(epoxy_glDrawRangeElements, real_glDrawRangeElements, counted_glDrawRangeElements);
    install(epoxy_glDrawElementsInstanced, real_glDrawElementsInstanced, counted_glDrawElementsInstanced);
    install(epoxy_glDrawArraysInstanced, real_glDrawArraysInstanced, counted_glDrawArraysInstanced);
    install(epoxy_glBindTexture, real_glBindTexture, counted_glBindTexture);
    install(epoxy_glTexImage2D, real_glTexImage2D, counted_glTexImage2D);
    install(epoxy_glTexSubImage2D, real_glTexSubImage2D, counted_glTexSubImage2D);
    install(epoxy_glCompileShader, real_glCompileShader, counted_glCompileShader);
    install(epoxy_glLinkProgram, real_glLinkProgram, counted_glLinkProgram);
    install(epoxy_glBlitFramebuffer, real_glBlitFramebuffer, counted_glBlitFramebuffer);
    install(epoxy_glFinish, real_glFinish, counted_glFinish);
}

GLCallCounts glCallCounts() {
    // Returned by value, so a reading stays fixed while counting goes on. Before counting starts,
    // all totals are zero.
    return counts;
}

}  // namespace bench
