/*
 * Draws batches of textured quads with OpenGL and owns the GL objects they need: one program, one
 * vertex array, a vertex buffer, an index buffer and the surfaces made for the base class. The
 * constructor builds all of these and draws a few unseen quads. After that, a frame is a
 * `clearFrame` followed by a `submitFrame`, which copies the vertices to the GPU and issues one
 * indexed draw for each call in the list. The sizes given at construction or by `setSurfaceSize`
 * feed both the viewport, in pixels, and the projection, in points. When read-back is on,
 * `submitFrame` ends by copying the back buffer into `_lastFrame`.
 */
#include "engine/renderer/GLRenderer.h"

#include <algorithm>
#include <cstdio>

#include <epoxy/gl.h>

namespace engine {

namespace {

// Also the starting point for doubling in `reserveGpuQuads`, so the capacity is this number times
// a power of two.
constexpr std::size_t kInitialQuadCapacity = 1024;

// `pointsToClip` is 2 divided by the visible size, so points 0 to size become clip coordinates -1
// to 1. With a width of 800, x = 400 gives 400 * 2 / 800 - 1 = 0, the middle. The attribute
// locations must match those set up in the constructor.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 color;
uniform vec2 pointsToClip;
out vec2 fragmentTexCoord;
out vec4 fragmentColor;
void main() {
    gl_Position = vec4(position * pointsToClip - vec2(1.0, 1.0), 0.0, 1.0);
    fragmentTexCoord = texCoord;
    fragmentColor = color;
}
)";

// The texel is multiplied by the vertex colour, so a white texel gives the plain colour and the
// vertex alpha fades the picture.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 fragmentTexCoord;
in vec4 fragmentColor;
uniform sampler2D picture;
out vec4 outputColor;
void main() {
    outputColor = texture(picture, fragmentTexCoord) * fragmentColor;
}
)";

// A failure is printed and the shader name is returned all the same, so `createProgram` goes on
// and its link reports a failure as well. The caller owns the shader and deletes it.
GLuint compileShader(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "velnorzui: shader does not compile: %s\n", log);
    }
    return shader;
}

}  // namespace

GLRenderer::GLRenderer(const Size& visibleSize, int drawableWidth, int drawableHeight)
    : _visibleSize(visibleSize), _drawableWidth(drawableWidth), _drawableHeight(drawableHeight) {
    createProgram();

    glGenVertexArrays(1, &_vertexArray);
    glGenBuffers(1, &_vertexBuffer);
    glGenBuffers(1, &_indexBuffer);
    // The vertex array has to be bound first: it records the index buffer binding and the
    // attribute layout below, and `submitFrame` restores both by binding it alone.
    glBindVertexArray(_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // Colours are four bytes, normalised on the way to the shader: 255 becomes 1.0 and 51 becomes
    // 0.2.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    // Must run while the vertex array and both buffers are bound, since it fills whatever is bound
    // to the two targets.
    reserveGpuQuads(kInitialQuadCapacity);
    glBindVertexArray(0);

    // Called here and not from a base constructor, because the surface functions it relies on are
    // virtual and reach this class only once its own construction has begun. The warm-up draws
    // with this page, so it comes second.
    createFirstPage();
    warmUpShader();
}

GLRenderer::~GLRenderer() {
    // Has to happen in this destructor: by the time the base destructor runs, `destroySurface` no
    // longer dispatches to this class.
    destroyAllSurfaces();
    glDeleteBuffers(1, &_indexBuffer);
    glDeleteBuffers(1, &_vertexBuffer);
    glDeleteVertexArrays(1, &_vertexArray);
    glDeleteProgram(_program);
}

// Makes no GL call: `clearFrame` and `setDrawState` read these fields anew each frame, so the next
// frame picks up the new size.
void GLRenderer::setSurfaceSize(const Size& visibleSize, int drawableWidth, int drawableHeight) {
    _visibleSize = visibleSize;
    _drawableWidth = drawableWidth;
    _drawableHeight = drawableHeight;
    // A frame read back before the resize has the old size.
    _lastFrame.clear();
}

void GLRenderer::createProgram() {
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    _program = glCreateProgram();
    glAttachShader(_program, vertexShader);
    glAttachShader(_program, fragmentShader);
    glLinkProgram(_program);
    GLint linked = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(_program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "velnorzui: shader program does not link: %s\n", log);
    }
    // The linked program no longer needs the shader objects. A shader marked for deletion lives on
    // while it is attached, so both are detached first.
    glDetachShader(_program, vertexShader);
    glDetachShader(_program, fragmentShader);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    _projectionLocation = glGetUniformLocation(_program, "pointsToClip");
    // A uniform is set on the program in use. The sampler reads texture unit 0, the unit
    // `setDrawState` makes active, and keeps that value for the life of the program.
    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "picture"), 0);
    glUseProgram(0);
}

// A software driver builds the machine code of a shader when it is first drawn with (for the kind
// of texture bound: every surface here is exact or mipmapped, and a mipmapped one whose levels
// stop early, as a page's, is a kind of its own). All of them are drawn with here, before the
// first frame, into the back buffer the frames use, and the driver is waited for this once.
void GLRenderer::warmUpShader() {
    // Sides that are no power of two, as every surface's: a picture with every level and a page
    // whose levels stop at 1/8.
    const struct {
        int side;
        int levels;  // 0: every level
    } mipmappedKinds[] = {{33, 0}, {9, kMipmapPageLevels}};
    std::vector<Vertex> vertices;
    // Each call names a surface, its first quad and its number of quads. The page takes quad 0.
    std::vector<DrawCall> calls{{getFirstPageSurface(), 0, 1}};
    std::vector<unsigned int> surfaces;
    for (const auto& kind : mipmappedKinds) {
        const std::vector<std::uint8_t> texels(static_cast<std::size_t>(kind.side * kind.side * 4), 0);
        const unsigned int surface = createSurface(kind.side, kind.side, TextureFilter::Mipmapped);
        if (kind.levels > 0) {
            limitSurfaceMipmaps(surface, kind.levels);
        }
        uploadSurfaceRect(surface, 0, 0, kind.side, kind.side, texels.data());
        // Fills the smaller levels by halving: side 33 gives 16, 8, 4, 2, 1 as levels 1 to 5, and
        // side 9 gives 4, 2, 1 as levels 1 to 3. Every level is smaller than level 0, so the one
        // zeroed buffer is long enough for all of them.
        for (int level = 1, side = kind.side / 2; side >= 1; ++level, side /= 2) {
            uploadSurfaceLevelRect(surface, level, 0, 0, side, side, texels.data());
        }
        // The size before the push is the index of the next quad, so the two surfaces use quads 1
        // and 2.
        calls.push_back({surface, calls.size(), 1});
        surfaces.push_back(surface);
    }
    for (std::size_t quad = 0; quad < calls.size(); ++quad) {
        for (const auto& corner :
             {std::pair{0.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}, std::pair{1.0f, 1.0f}}) {
            // A quad of one point by one point in the window's corner, so that the fragment shader
            // has pixels to run on. Its alpha is 0, which the blending turns into no visible
            // change.
            vertices.push_back({corner.first, corner.second, corner.first, corner.second, 0, 0, 0, 0});
        }
    }
    clearFrame();
    submitFrame(vertices, calls);
    // Waits until the draws are done, so their cost falls here and not in the first frame.
    glFinish();
    for (const unsigned int surface : surfaces) {
        destroySurface(surface);
    }
}

// A drawable 1600 pixels wide showing 800 points gives 2. A width of zero gives 1 instead of a
// division by zero.
float GLRenderer::getPixelsPerPoint() const {
    return _visibleSize.width > 0.0f ? static_cast<float>(_drawableWidth) / _visibleSize.width : 1.0f;
}

unsigned int GLRenderer::createSurface(int width, int height, TextureFilter filter) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // A mipmapped minifying filter needs the whole chain down to 1 x 1, or the texture is
    // incomplete and does not sample its picture. Each side stops at 1 on its own: 8 x 2 is
    // followed by 4 x 1, 2 x 1 and 1 x 1. The storage holds no defined pixels until it is uploaded
    // to.
    if (filter == TextureFilter::Mipmapped) {
        for (int level = 1, w = width, h = height; w > 1 || h > 1; ++level) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    filter == TextureFilter::Mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

void GLRenderer::uploadSurfaceRect(unsigned int surface, int x, int y, int width, int height,
                                   const std::uint8_t* rgba) {
    glBindTexture(GL_TEXTURE_2D, surface);
    // The rows of `rgba` follow each other without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLRenderer::uploadSurfaceLevelRect(unsigned int surface, int level, int x, int y, int width, int height,
                                        const std::uint8_t* rgba) {
    glBindTexture(GL_TEXTURE_2D, surface);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLRenderer::limitSurfaceMipmaps(unsigned int surface, int levels) {
    glBindTexture(GL_TEXTURE_2D, surface);
    // Sampling and the completeness check then stop at this level, so levels beyond it need no
    // pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLRenderer::destroySurface(unsigned int surface) {
    const GLuint name = surface;
    glDeleteTextures(1, &name);
}

// Grows the GPU buffers (with the VAO bound) to hold at least `quads` quads. The index buffer
// never changes between growths: quad q uses vertices 4q .. 4q+3.
void GLRenderer::reserveGpuQuads(std::size_t quads) {
    if (quads <= _gpuQuadCapacity) {
        return;
    }
    // Doubling keeps growth rare: from 1024, a frame of 3000 quads goes through 2048 to 4096.
    std::size_t capacity = _gpuQuadCapacity == 0 ? kInitialQuadCapacity : _gpuQuadCapacity;
    while (capacity < quads) {
        capacity *= 2;
    }
    _indices.resize(capacity * 6);
    // Only the new quads are written, as `_indices` still holds the earlier ones. Quad 2 starts at
    // vertex 8 and gets 8, 9, 10 and 10, 9, 11: two triangles sharing the diagonal.
    for (std::size_t quad = _gpuQuadCapacity; quad < capacity; ++quad) {
        const auto first = static_cast<std::uint32_t>(quad * 4);
        std::uint32_t* index = &_indices[quad * 6];
        // Corners: 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right.
        index[0] = first;
        index[1] = first + 1;
        index[2] = first + 2;
        index[3] = first + 2;
        index[4] = first + 1;
        index[5] = first + 3;
    }
    // `glBufferData` replaces the whole storage, so the complete index list is sent again, and the
    // vertex buffer loses its contents. A frame's vertices may therefore be uploaded only after
    // this function has run.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_indices.size() * sizeof(std::uint32_t)),
                 _indices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * 4 * sizeof(Vertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    _gpuQuadCapacity = capacity;
}

void GLRenderer::clearFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, _drawableWidth, _drawableHeight);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The same state for every draw: the driver keys its shader variants on it.
void GLRenderer::setDrawState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Ordinary alpha blending for colours that are not premultiplied. The result depends on
    // drawing order, so calls are drawn in the order given.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(_program);
    glUniform2f(_projectionLocation, 2.0f / _visibleSize.width, 2.0f / _visibleSize.height);
    glActiveTexture(GL_TEXTURE0);
}

void GLRenderer::submitFrame(const std::vector<Vertex>& vertices, const std::vector<DrawCall>& calls) {
    if (!calls.empty()) {
        setDrawState();
        glBindVertexArray(_vertexArray);
        // The vertex buffer binding is not part of the vertex array's state, so it is bound by
        // hand for the two uploads below.
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        reserveGpuQuads(vertices.size() / 4);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                        vertices.data());
        for (const DrawCall& call : calls) {
            glBindTexture(GL_TEXTURE_2D, call.surface);
            // The last argument is a byte offset into the index buffer: a call starting at quad 3
            // begins at 3 * 6 * 4 = 72.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(call.quadCount * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(call.firstQuad * 6 * sizeof(std::uint32_t)));
        }
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }
    // Outside the test for calls, so a frame without quads is read back too, as the cleared
    // background.
    if (_readBack) {
        readBackInto(_lastFrame);
    }
}

void GLRenderer::readBackInto(std::vector<std::uint8_t>& pixels) const {
    pixels.resize(static_cast<std::size_t>(_drawableWidth) * static_cast<std::size_t>(_drawableHeight) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The back buffer's contents are undefined after a swap, so this has to run before the window
    // swaps.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _drawableWidth, _drawableHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

// The call that turns read-back on reads the buffer directly, as no frame has been kept yet. Later
// calls return a copy of what the last `submitFrame` stored, which is empty between a
// `setSurfaceSize` and the next frame.
std::vector<std::uint8_t> GLRenderer::readFrameBottomUp() const {
    if (!_readBack) {
        _readBack = true;
        std::vector<std::uint8_t> pixels;
        readBackInto(pixels);
        return pixels;
    }
    return _lastFrame;
}

}  // namespace engine
