#include "net/ImageCompletion.h"

#include <cstdint>

#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"

namespace velnorzui {

engine::Sprite* createSpriteFromRecord(const CallData& record) {
    if (record.body.empty()) {
        return nullptr;
    }
    engine::Image image;
    if (!image.initWithImageData(reinterpret_cast<const std::uint8_t*>(record.body.data()),
                                 record.body.size())) {
        return nullptr;
    }
    engine::Texture2D* texture =
        engine::Director::getInstance()->getTextureCache()->addImage(&image, record.url);
    return engine::Sprite::createWithTexture(texture);
}

}  // namespace velnorzui
