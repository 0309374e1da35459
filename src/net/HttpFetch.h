#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "navigation/Navigate2D.h"
#include "net/CallData.h"
#include "net/LoadFailure.h"

namespace velnorzui {

class ZUINode;

// Everything the program takes from the network comes through here: one GET of one URL through
// the engine's HTTP client, a response handler that judges the response on the main thread and
// copies what it needs into a `CallData`, and a completion that a scene runs from its response
// queue on a later frame. A fetch returns at once; its result can only arrive through the handler
// (or, for a screen document a tap waits for, stay on its request until the opening takes it up:
// see ScreenDocuments::expect), and a failed, refused or empty transfer leaves no trace.
//
// URLs come from documents anybody can publish, so only http and https URLs are ever sent (the
// client also refuses other schemes as redirect targets, limits redirects and caps bodies).

// True for a URL this program may fetch: one that starts with "http://" or "https://", in any
// letter case, and holds no spaces or control characters.
bool isFetchableUrl(const std::string& url);

// The body of a response worth handing on: succeeded and not empty. Null otherwise.
std::vector<char>* acceptedBody(engine::network::HttpResponse* response);

// How soon a request should start, and when it is no longer wanted (see HttpRequest).
struct FetchOptions {
    double priority = engine::network::HttpRequest::kImagePriority;
    std::function<bool()> isCancelled;
    // Worked out again whenever the client picks requests (see HttpRequest::setPriorityUpdate).
    std::function<double()> priorityUpdate;
    // The request was dropped by `isCancelled` before its response; the handler never runs.
    std::function<void()> onDropped;
    // Reads a succeeded body off the main thread before the handler runs (see
    // HttpRequest::setBodyReader); the handler finds the result in HttpResponse::getReadBody.
    engine::network::HttpRequest::BodyReader bodyReader;
    // For a picture: set on the main thread once nobody wants it any more, also after its response
    // has come, so that a picture waiting for its decode or its upload is dropped there (see
    // ImageDestination::withdrawn).
    std::shared_ptr<const std::atomic<bool>> withdrawn;
};

// Sends a GET of `url` (exactly as given) whose response goes to `handler` on the main thread.
// The client keeps the request until the response is delivered; the caller keeps nothing, and the
// request returned is valid only as long as the client holds it (retain it to keep it longer).
// A URL that is not fetchable is not sent, the handler never runs and null is returned.
engine::network::HttpRequest* sendGetRequest(const std::string& url,
                                             engine::network::HttpRequestCallback handler,
                                             FetchOptions options = {});

// --- Screen documents ---------------------------------------------------------------------------

// Told, on the main thread, why a screen document did not come; at most once per fetch, and
// never for a fetch whose document went on to its completion.
using LoadFailureHandler = std::function<void(const LoadFailure&)>;

// The handler for a screen document: a succeeded, non-empty body gets one NUL byte appended and
// goes, with `completion`, to the queue of whichever scene is running when the response arrives
// (not necessarily the one that started the fetch). A response that failed or came empty goes to
// `onFailure` instead; one that arrives while no navigation scene runs is dropped unheard.
engine::network::HttpRequestCallback makeScreenDocumentHandler(std::string url, CallCompletion completion,
                                                               LoadFailureHandler onFailure = {});
// Sends the fetch; a URL that may not be fetched is not sent and goes to `onFailure` at once.
void fetchScreenDocument(const std::string& url, CallCompletion completion,
                         LoadFailureHandler onFailure = {});

// --- Widget images ------------------------------------------------------------------------------

// The handler for an image a widget asked for (a jump's normal or selected image, one image of an
// image sequence). It watches the widget and its owner scene from the moment of the request: a
// response arriving after either was destroyed (back, home, refresh) touches nothing. A succeeded,
// non-empty body is decoded off the main thread and uploaded (see decodeAndPostImage); then a
// record (`url`, `texture`, `targetScale`, `scene` = the owner scene, `widget`) is queued on the
// widget's own scene, also while another screen covers it, so the image appears when the user
// comes back. Bytes that do not decode are dropped. Records of every fetch reach their scenes in
// the order the responses arrived. The completion runs only while the widget still exists.
//
// Valid only for an attached widget; for one without an owner scene the response is dropped. A
// picture whose `withdrawn` flag (may be null) is set before it reaches the scene goes no further.
engine::network::HttpRequestCallback makeWidgetImageHandler(
    std::string url, ZUINode* widget, float targetScale, CallCompletion completion,
    std::shared_ptr<const std::atomic<bool>> withdrawn = nullptr);

}  // namespace velnorzui
