#include "engine/renderer/GLRenderer.h"

#include <cstdio>

#include <epoxy/gl.h>

#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureSlots.h"

namespace engine {

namespace {

constexpr std::size_t kInitialQuadCapacity = 1024;

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 color;
layout(location = 3) in float slot;
uniform vec2 pointsToClip;
out vec2 fragmentTexCoord;
out vec4 fragmentColor;
flat out int fragmentSlot;
void main() {
    gl_Position = vec4(position * pointsToClip - vec2(1.0, 1.0), 0.0, 1.0);
    fragmentTexCoord = texCoord;
    fragmentColor = color;
    fragmentSlot = int(slot + 0.5);
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 fragmentTexCoord;
in vec4 fragmentColor;
flat in int fragmentSlot;
uniform sampler2D pictures[16];
out vec4 outputColor;
// GLSL 3.30 indexes sampler arrays with constants only.
vec4 sampleSlot(vec2 at) {
    switch (fragmentSlot) {
        case 0: return texture(pictures[0], at);
        case 1: return texture(pictures[1], at);
        case 2: return texture(pictures[2], at);
        case 3: return texture(pictures[3], at);
        case 4: return texture(pictures[4], at);
        case 5: return texture(pictures[5], at);
        case 6: return texture(pictures[6], at);
        case 7: return texture(pictures[7], at);
        case 8: return texture(pictures[8], at);
        case 9: return texture(pictures[9], at);
        case 10: return texture(pictures[10], at);
        case 11: return texture(pictures[11], at);
        case 12: return texture(pictures[12], at);
        case 13: return texture(pictures[13], at);
        case 14: return texture(pictures[14], at);
        default: return texture(pictures[15], at);
    }
}
void main() {
    outputColor = sampleSlot(fragmentTexCoord) * fragmentColor;
}
)";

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
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, slot)));
    reserveGpuQuads(kInitialQuadCapacity);
    glBindVertexArray(0);

    // Plain colour is drawn with a white texel so one shader serves every quad.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, _whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenRenderbuffers(1, &_colourBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _colourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, _drawableWidth, _drawableHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &_frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colourBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "velnorzui: the offscreen frame buffer is incomplete\n");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    _vertices.reserve(kInitialQuadCapacity * 4);
    _batches.reserve(64);
}

GLRenderer::~GLRenderer() {
    glDeleteFramebuffers(1, &_frameBuffer);
    glDeleteRenderbuffers(1, &_colourBuffer);
    glDeleteTextures(1, &_whiteTexture);
    glDeleteBuffers(1, &_indexBuffer);
    glDeleteBuffers(1, &_vertexBuffer);
    glDeleteVertexArrays(1, &_vertexArray);
    glDeleteProgram(_program);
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
    glDetachShader(_program, vertexShader);
    glDetachShader(_program, fragmentShader);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    _projectionLocation = glGetUniformLocation(_program, "pointsToClip");
    glUseProgram(_program);
    GLint units[TextureSlots<unsigned int>::kCapacity];
    for (GLint unit = 0; unit < static_cast<GLint>(TextureSlots<unsigned int>::kCapacity); ++unit) {
        units[unit] = unit;
    }
    glUniform1iv(glGetUniformLocation(_program, "pictures"),
                 static_cast<GLsizei>(TextureSlots<unsigned int>::kCapacity), units);
    glUseProgram(0);
}

// Grows the GPU buffers (with the VAO bound) to hold at least `quads` quads. The index buffer
// never changes between growths: quad q uses vertices 4q .. 4q+3.
void GLRenderer::reserveGpuQuads(std::size_t quads) {
    if (quads <= _gpuQuadCapacity) {
        return;
    }
    std::size_t capacity = _gpuQuadCapacity == 0 ? kInitialQuadCapacity : _gpuQuadCapacity;
    while (capacity < quads) {
        capacity *= 2;
    }
    _indices.resize(capacity * 6);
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
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_indices.size() * sizeof(std::uint32_t)),
                 _indices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * 4 * sizeof(Vertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    _gpuQuadCapacity = capacity;
}

unsigned int GLRenderer::createTexture(const std::uint8_t* rgba, int width, int height) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return name;
}

void GLRenderer::deleteTexture(unsigned int name) {
    glDeleteTextures(1, &name);
}

void GLRenderer::beginFrame() {
    _vertices.clear();
    _batches.clear();
    glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer);
    glViewport(0, 0, _drawableWidth, _drawableHeight);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLRenderer::drawQuad(const Texture2D* texture, const Quad& quad) {
    const unsigned int name =
        texture != nullptr && texture->getName() != 0 ? texture->getName() : _whiteTexture;
    const std::size_t quadIndex = _vertices.size() / 4;
    int slot = _batches.empty() ? -1 : _batches.back().textures.slotFor(name);
    if (slot < 0) {
        _batches.emplace_back();
        _batches.back().firstQuad = quadIndex;
        slot = _batches.back().textures.slotFor(name);
    }
    ++_batches.back().quadCount;
    const auto slotValue = static_cast<float>(slot);
    for (const QuadVertex* corner : {&quad.bottomLeft, &quad.bottomRight, &quad.topLeft, &quad.topRight}) {
        _vertices.push_back({corner->position.x, corner->position.y, corner->texCoord.x, corner->texCoord.y,
                             corner->color.r, corner->color.g, corner->color.b, corner->color.a, slotValue});
    }
}

void GLRenderer::endFrame() {
    _lastDrawCalls = 0;
    _lastQuads = _vertices.size() / 4;
    if (!_batches.empty()) {
        drawBatches();
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _frameBuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, _drawableWidth, _drawableHeight, 0, 0, _drawableWidth, _drawableHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GLRenderer::drawBatches() {
    glUseProgram(_program);
    glUniform2f(_projectionLocation, 2.0f / _visibleSize.width, 2.0f / _visibleSize.height);
    glBindVertexArray(_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    reserveGpuQuads(_lastQuads);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vertex)),
                    _vertices.data());

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Batch& batch : _batches) {
        for (std::size_t unit = 0; unit < batch.textures.size(); ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, batch.textures[unit]);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quadCount * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(batch.firstQuad * 6 * sizeof(std::uint32_t)));
        ++_lastDrawCalls;
    }
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
}

std::vector<std::uint8_t> GLRenderer::readFrameBottomUp() const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(_drawableWidth) *
                                     static_cast<std::size_t>(_drawableHeight) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _frameBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _drawableWidth, _drawableHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

}  // namespace engine
