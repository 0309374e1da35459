/*
 * Keeps parsed screen models for reuse, looked up by resource root and path together. A list holds
 * the entries, most recently used in front, and a map leads from each key to its list node.
 * `matching` and `latest` move a hit to the front; `keep` inserts there and drops entries from the
 * back. List, map and byte total have to change together, which is why removals go through the
 * iterator form of `forget`.
 */
#include "screens/KeptScreenFiles.h"

#include <iterator>
#include <utility>

#include "engine/base/Engine.h"
#include "engine/platform/FileUtils.h"

namespace velnorzui {

KeptScreenFiles& KeptScreenFiles::shared() {
    return engine::Engine::get().programState<KeptScreenFiles>();
}

std::string KeptScreenFiles::keyOf(const std::string& path) {
    return engine::FileUtils::getInstance()->getResourceRoot() + "\n" + path;
}

// The names come in the container's own iteration order, and lookups compare the lists element by
// element, so the same types in another order count as a mismatch.
std::vector<std::string> KeptScreenFiles::typeNames(const WidgetFactories& factories) {
    std::vector<std::string> names;
    names.reserve(factories.size());
    for (const auto& entry : factories) {
        names.push_back(entry.first);
    }
    return names;
}

std::shared_ptr<const ScreenModel> KeptScreenFiles::matching(const std::string& key, const std::string& text,
                                                             const std::vector<std::string>& types) {
    const auto found = _byKey.find(key);
    if (found == _byKey.end()) {
        return nullptr;
    }
    if (found->second->text != text || found->second->types != types) {
        forget(found->second);
        return nullptr;
    }
    // Splicing relinks the node without moving it in memory, so the iterator stored in `_byKey`
    // stays valid.
    _files.splice(_files.begin(), _files, found->second);
    return _files.front().model;
}

std::shared_ptr<const ScreenModel> KeptScreenFiles::latest(const std::string& key,
                                                           const std::vector<std::string>& types) {
    const auto found = _byKey.find(key);
    // Unlike `matching`, a mismatch here leaves the entry in place.
    if (found == _byKey.end() || found->second->types != types) {
        return nullptr;
    }
    _files.splice(_files.begin(), _files, found->second);
    return _files.front().model;
}

void KeptScreenFiles::keep(const std::string& key, std::string text, std::vector<std::string> types,
                           std::shared_ptr<const ScreenModel> model) {
    // The earlier entry goes before the size check, so a new version that is too large leaves
    // nothing for this key rather than an outdated model.
    if (const auto existing = _byKey.find(key); existing != _byKey.end()) {
        forget(existing->second);
    }
    KeptFile file{key, std::move(text), std::move(types), std::move(model)};
    if (file.bytes() > kMaxKeptFileBytes) {
        return;
    }
    _bytes += file.bytes();
    _files.push_front(std::move(file));
    _byKey[key] = _files.begin();
    // The new file fits the limit by itself, so the loop ends before it reaches the front. With 7
    // MiB kept and 2 MiB added, files leave from the back until at most 8 MiB remain.
    while (_files.size() > kMaxKeptFiles || _bytes > kMaxKeptFileBytes) {
        forget(std::prev(_files.end()));
    }
}

void KeptScreenFiles::forget(const std::string& key) {
    if (const auto found = _byKey.find(key); found != _byKey.end()) {
        forget(found->second);
    }
}

void KeptScreenFiles::forget(std::list<KeptFile>::iterator file) {
    // Size and key are read from the node, so both uses must come before the list erases it.
    _bytes -= file->bytes();
    _byKey.erase(file->key);
    _files.erase(file);
}

}  // namespace velnorzui
