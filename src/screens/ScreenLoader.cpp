#include "screens/ScreenLoader.h"

#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Engine.h"
#include "engine/platform/FileUtils.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui {

namespace {

// The widget types a model was read with: one read before a type came or went is read again.
std::vector<std::string> typeNames(const WidgetFactories& factories) {
    std::vector<std::string> names;
    names.reserve(factories.size());
    for (const auto& entry : factories) {
        names.push_back(entry.first);
    }
    return names;
}

struct KeptFile {
    std::string key;
    std::string text;
    std::vector<std::string> types;
    std::shared_ptr<const ScreenModel> model;
    std::size_t bytes() const { return text.size() + model->bytes; }
};

// Most recently used first.
struct KeptFiles {
    std::list<KeptFile> files;
    std::unordered_map<std::string, std::list<KeptFile>::iterator> byKey;
    std::size_t bytes = 0;

    void forget(std::list<KeptFile>::iterator file) {
        bytes -= file->bytes();
        byKey.erase(file->key);
        files.erase(file);
    }
};

KeptFiles& keptFiles() {
    return engine::Engine::get().programState<KeptFiles>();
}

// The same resource name under another resource root (the checker's, a test's) is another file.
std::string keyOf(const std::string& path) {
    return engine::FileUtils::getInstance()->getResourceRoot() + "\n" + path;
}

std::shared_ptr<const ScreenModel> readQuietly(const std::string& path, std::string text) {
    KeptFiles& kept = keptFiles();
    const std::string key = keyOf(path);
    std::vector<std::string> types = typeNames(widgetFactories());
    const auto found = kept.byKey.find(key);
    if (found != kept.byKey.end()) {
        if (found->second->text == text && found->second->types == types) {
            kept.files.splice(kept.files.begin(), kept.files, found->second);
            return kept.files.front().model;
        }
        kept.forget(found->second);
    }
    // The text ends at its first NUL byte, which `c_str` provides at the latest.
    std::shared_ptr<const ScreenModel> model =
        readScreenModel(text.c_str(), ScreenSource{false, path}, widgetFactories());
    KeptFile file{key, std::move(text), std::move(types), model};
    if (file.bytes() > kMaxKeptFileBytes) {
        return model;
    }
    kept.bytes += file.bytes();
    kept.files.push_front(std::move(file));
    kept.byKey[key] = kept.files.begin();
    while (kept.files.size() > kMaxKeptFiles || kept.bytes > kMaxKeptFileBytes) {
        kept.forget(std::prev(kept.files.end()));
    }
    return model;
}

}  // namespace

std::shared_ptr<const ScreenModel> readScreenFile(const std::string& path, ModelDetail detail,
                                                  DataFileStatus* status) {
    // Opened and judged here, not only when the link to it was read: the file may have been
    // replaced since.
    DataFile file = readDataFile(path);
    if (status != nullptr) {
        *status = file.status;
    }
    if (detail == ModelDetail::Quiet && file.status == DataFileStatus::Read) {
        return readQuietly(path, std::move(file.contents));
    }
    return readScreenModel(file.contents.c_str(), ScreenSource{false, path}, widgetFactories(), detail);
}

Navigate2D* loadScreenFromFile(const std::string& path) {
    Navigate2D* scene = buildScreen(*readScreenFile(path));
    scene->screenPath = path;
    return scene;
}

std::size_t keptScreenFiles() {
    return keptFiles().files.size();
}

std::size_t keptScreenFileBytes() {
    return keptFiles().bytes;
}

}  // namespace velnorzui
