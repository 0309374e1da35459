#include "engine/renderer/Texture2D.h"

#include <epoxy/gl.h>

#include "engine/platform/GLState.h"
#include "engine/renderer/Image.h"

namespace engine {

Texture2D* Texture2D::createWithImage(const Image& image) {
    if (image.getData().empty()) {
        return nullptr;
    }
    return createWithPixels(image.getData().data(), image.getWidth(), image.getHeight());
}

Texture2D* Texture2D::createWithPixels(const std::uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->_width = width;
    texture->_height = height;
    if (hasGLContext()) {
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
        texture->_name = name;
    }
    texture->autorelease();
    return texture;
}

Texture2D::~Texture2D() {
    // Without a context (the window already closed) the texture went with it.
    if (_name != 0 && hasGLContext()) {
        glDeleteTextures(1, &_name);
    }
}

}  // namespace engine
