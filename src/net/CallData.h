#pragma once

#include <string>
#include <vector>

namespace velnorzui {

class Navigate2D;
class ZUINode;

// One accepted HTTP response on its way from a response handler to its completion. A record is
// created by the handler and belongs to the scene's response queue from `postResponse` until its
// completion has returned; completions never keep or delete it. `scene` and `widget` are plain
// pointers: the queue that runs the completion belongs to `scene`, so the scene exists when it
// runs, and the widget lives as long as its scene.
struct CallData {
    // The URL as the requester passed it (after redirects still the requested one).
    std::string url;
    // The body; a screen document gets one NUL byte appended so it can be read as text.
    std::vector<char> body;
    float targetScale = 0.0f;
    Navigate2D* scene = nullptr;
    ZUINode* widget = nullptr;
};

}  // namespace velnorzui
