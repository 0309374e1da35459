#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}

namespace velnorzui {

class Navigate2D;
class ZUINode;

// One accepted HTTP response on its way from a response handler to its completion. A record is
// created by the handler and belongs to the scene's response queue from `postCallData` until its
// completion has returned; completions never keep or delete it. `scene` and `widget` are plain
// pointers: the queue that runs the completion belongs to `scene`, so the scene exists when it
// runs, and the widget lives as long as its scene.
struct CallData {
    // The URL as the requester passed it (after redirects still the requested one).
    std::string url;
    // A screen document's body, with one NUL byte appended so it can be read as text. Empty for an
    // image, whose bytes went to the decoders: it carries `texture` instead.
    std::vector<char> body;
    float targetScale = 0.0f;
    Navigate2D* scene = nullptr;
    ZUINode* widget = nullptr;
    // A widget image, decoded off the main thread and uploaded before the record was posted; the
    // record holds a reference, so the texture cache may let it go meanwhile.
    std::shared_ptr<engine::Texture2D> texture;
    // Non-zero when the server could not be reached and the body is a copy kept from an earlier
    // visit: when it was received, in seconds since the epoch.
    std::int64_t offlineCopyTime = 0;
};

// What a fetch does with its record once the record has reached its scene, on the main thread.
using CallCompletion = std::function<void(CallData*)>;

// Queues the completion with the record on the scene's response queue: it runs in the scene's
// next frame, and the record is released right after it returns. Safe from any thread.
void postCallData(Navigate2D& scene, std::shared_ptr<CallData> record, CallCompletion completion);
void postCallData(Navigate2D& scene, CallData record, CallCompletion completion);

}  // namespace velnorzui
