/*
 * Turns a response body into a texture and hands it to the scene that asked for it, then makes
 * sprites from such records. One shared `ImageDestination` and one order ticket travel through
 * nested callbacks, from decode to upload to posted record. Each step asks again whether the
 * picture is still wanted, and ends quietly if not.
 */
#include "net/ImageCompletion.h"

#include <cstdint>
#include <utility>

#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "net/ResponseOrder.h"

namespace velnorzui {

namespace {

bool isWithdrawn(const std::shared_ptr<const std::atomic<bool>>& withdrawn) {
    return withdrawn != nullptr && withdrawn->load();
}

// Reads only the watches and the flag, never the plain `scene` and `widget` pointers, so it can be
// asked after either was destroyed.
bool isGone(const ImageDestination& destination) {
    return destination.widgetWatch.expired() || destination.sceneWatch.expired() ||
           isWithdrawn(destination.withdrawn);
}

}  // namespace

std::shared_ptr<engine::Texture2D> holdTexture(engine::Texture2D* texture) {
    if (texture == nullptr) {
        return nullptr;
    }
    // Paired with the `release` in the deleter, which runs once, when the last copy of the shared
    // pointer goes.
    texture->retain();
    return std::shared_ptr<engine::Texture2D>(texture, [](engine::Texture2D* held) { held->release(); });
}

void decodeAndPostImage(std::vector<char> body, ImageDestination destination) {
    // Taken now, as the response arrives; dropped with the callbacks below if they end early.
    std::shared_ptr<ResponseOrder::Ticket> ticket = ResponseOrder::take();
    // Copies of their own for the worker that asks: a picture whose widget or scene went, or
    // which its widget gave up, while it waited is not decoded.
    engine::DecodePool::StillWanted stillWanted = [widgetWatch = destination.widgetWatch,
                                                   sceneWatch = destination.sceneWatch,
                                                   withdrawn = destination.withdrawn] {
        return !widgetWatch.expired() && !sceneWatch.expired() && !isWithdrawn(withdrawn);
    };
    // Comes after `stillWanted` has copied its fields, because the move empties `destination`.
    auto target = std::make_shared<const ImageDestination>(std::move(destination));
    engine::DecodePool::getInstance()->decode(
        std::move(body),
        [ticket, target](engine::Image* image) {
            if (image == nullptr || isGone(*target)) {
                return;
            }
            engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
            cache->addImageAsync(image, target->url, [ticket, target](engine::Texture2D* texture) {
                // Asked again because the widget or scene may have gone while the upload waited;
                // `target->scene` is used as a plain pointer below.
                if (texture == nullptr || isGone(*target)) {
                    return;
                }
                CallData record;
                record.url = target->url;
                record.targetScale = target->targetScale;
                record.scene = target->scene;
                record.widget = target->widget;
                record.texture = holdTexture(texture);
                postInResponseOrder(ticket, target->scene, std::move(record), [target](CallData* delivered) {
                    // The record may wait in the scene's queue, so the widget is checked once more
                    // before the completion receives a record pointing at it.
                    if (!isGone(*target) && target->completion) {
                        target->completion(delivered);
                    }
                });
            });
        },
        std::move(stillWanted));
}

engine::Sprite* createSpriteFromRecord(const CallData& record) {
    if (record.texture != nullptr) {
        return engine::Sprite::createWithTexture(record.texture.get());
    }
    // Neither texture nor body means no picture; a record from the decode path above has already
    // returned with its texture.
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
