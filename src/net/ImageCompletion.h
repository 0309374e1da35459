#pragma once

#include "net/CallData.h"

namespace engine {
class Sprite;
}

namespace velnorzui {

// Turns a downloaded image into a sprite on the main thread: the record's body is decoded, the
// picture goes into the director's texture cache under the record's URL (a URL already cached
// keeps its texture), and a new autoreleased sprite shows it. Null when the bytes do not decode.
engine::Sprite* createSpriteFromRecord(const CallData& record);

}  // namespace velnorzui
