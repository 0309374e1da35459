#include "engine/platform/TextRasterizer.h"

#include "engine/base/Engine.h"

namespace engine {

TextRasterizer* TextRasterizer::getInstance() {
    return &Engine::get().textRasterizer();
}

void TextRasterizer::setInstance(TextRasterizer* rasterizer) {
    Engine::get().setTextRasterizer(rasterizer);
}

// The engine core alone has no fonts. The desktop platform, linked in whole wherever it is linked,
// defines this function again, and its definition takes the place of this weak one.
__attribute__((weak)) std::unique_ptr<TextRasterizer> TextRasterizer::makePlatformDefault() {
    return nullptr;
}

}  // namespace engine
