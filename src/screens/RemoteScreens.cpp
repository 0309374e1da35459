#include "screens/RemoteScreens.h"

#include <utility>

#include "engine/base/Director.h"
#include "net/HttpFetch.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenLoader.h"

namespace velnorzui {

void fetchScreen(const std::string& url, std::function<void(Navigate2D*)> onReady) {
    fetchScreenDocument(url, [onReady = std::move(onReady)](CallData* record) {
        // The handler appended the terminator, so the body reads as text.
        Navigate2D* scene = buildFetchedScreen(record->body.data(), record->url);
        if (scene == nullptr) {
            return;
        }
        scene->screenPath = record->url;
        if (onReady) {
            onReady(scene);
        }
    });
}

engine::Scene* openScreen(const std::string& pathOrUrl, bool remote) {
    if (!remote) {
        return loadScreenFromFile(pathOrUrl);
    }
    fetchScreen(pathOrUrl, [](Navigate2D* scene) { engine::Director::getInstance()->pushScene(scene); });
    return nullptr;
}

}  // namespace velnorzui
