#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/LifetimeToken.h"
#include "navigation/Navigate2D.h"
#include "net/CallData.h"

namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine

namespace velnorzui {

// Where an accepted widget image goes once it is a texture, and what watches that it still may.
struct ImageDestination {
    std::string url;
    float targetScale = 0.0f;
    Navigate2D* scene = nullptr;
    ZUINode* widget = nullptr;
    engine::LifetimeToken::Watch sceneWatch;
    engine::LifetimeToken::Watch widgetWatch;
    // Runs from the scene's queue, only while the widget exists.
    CallCompletion completion;
    // Set on the main thread when the widget no longer wants the picture although it still
    // exists (it left the view): the picture is then dropped at its next step (not decoded, not
    // uploaded, not posted). Null: wanted for as long as the widget exists.
    std::shared_ptr<const std::atomic<bool>> withdrawn;
};

// The main thread's part of a downloaded picture is only the upload. The body goes to the decode
// pool; the decoded picture goes to the texture cache under the URL (a URL already cached keeps
// its texture), within the frame's upload budget; then a record holding the texture is posted to
// the destination's scene, in the order the responses arrived (see ResponseOrder). Bytes that do
// not decode, a widget or scene destroyed on the way, and a picture withdrawn on the way, end it
// without touching anything.
void decodeAndPostImage(std::vector<char> body, ImageDestination destination);

// The record's texture as a reference the record holds (retained now, released with the record).
std::shared_ptr<engine::Texture2D> holdTexture(engine::Texture2D* texture);

// A new autoreleased sprite showing the record's picture: its texture, or, for a record made
// without the pipeline above, its body decoded here and cached under its URL. Null when there is
// no picture.
engine::Sprite* createSpriteFromRecord(const CallData& record);

}  // namespace velnorzui
