#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/scene/Scene.h"
#include "navigation/Navigate2D.h"
#include "net/LoadFailure.h"
#include "screens/SceneCreator.h"
#include "screens/ScreenDocuments.h"

namespace velnorzui {

// Opening screens, and with it the history: the history of screens is the director's scene stack
// and nothing else. Opening a screen pushes its scene on top of the running one; the toolbar pops
// or replaces it again.

// Fetches a screen document over HTTP and returns at once. Later, on the main thread, `onReady`
// is called at most once with the remote screen built from the response (its `screenPath` is the
// URL as requested); it is never called when the fetch fails.
//
// Meanwhile the fetch counts as loading for the screen that was running when it started (see
// LoadingStatus); when it fails, or its body is no screen document, a notice says why, and
// `onReady` is not called.
//
// The document comes through ScreenDocuments: one kept from an earlier fetch, or from a prefetch,
// opens at once (`onReady` runs before this returns). When the user has gone on to another screen
// by the time it arrives, `onReady` does not run: the answer belongs to the screen that asked.
void fetchScreen(const std::string& url, std::function<void(Navigate2D*)> onReady);
// The same, fetching the document again whatever is kept (a refresh) when `freshness` says so.
// `onFailure`, when given, hears why nothing opened once the notice says so (the command line
// says it too), in the words of LoadFailure.
using ScreenFailure = std::function<void(const LoadFailure& failure)>;
void fetchScreen(const std::string& url, std::function<void(Navigate2D*)> onReady,
                 ScreenDocuments::Freshness freshness, ScreenFailure onFailure = {});

// Opens at once, as fetchScreen would, the screen of a document that is here (kept, or answered
// and left for this opening): built for the screen in charge, pushed onto the history, its widgets
// told where the view is, an offline copy's notice shown; the screen is returned. Nothing when the
// document is not here (fetchScreen waits for it). A document that is here but opens nothing (no
// screen, whose notice says why, or the user has gone on) gives null.
std::optional<Navigate2D*> openArrivedScreen(const std::string& url);

// Opens a screen from a path in the data folder (already prefixed by the caller) or, when
// `remote` is set, from a URL. A file screen is returned for the caller to push (a missing file
// gives the empty screen); a remote one is fetched and pushed when it arrives, and null is
// returned.
engine::Scene* openScreen(const std::string& pathOrUrl, bool remote);

}  // namespace velnorzui
