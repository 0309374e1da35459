#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "screens/ScreenModel.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui {

// The quiet models of screen documents read from files, kept by file: at most kMaxKeptFiles of them
// and kMaxKeptFileBytes in all, texts and models, the least recently used going first. Each is kept
// with the text it was read from and the widget types it was read with, so that a reading of the
// same file finds out whether the model still holds. Part of the program's state in the engine
// object. Main thread only.
inline constexpr std::size_t kMaxKeptFiles = 32;
inline constexpr std::size_t kMaxKeptFileBytes = std::size_t{8} * 1024 * 1024;

class KeptScreenFiles {
  public:
    static KeptScreenFiles& shared();

    // The key of a file location: the same resource name under another resource root (the
    // checker's, a test's) is another file.
    static std::string keyOf(const std::string& path);
    // The widget types a model is read with: one read before a type came or went is read again.
    static std::vector<std::string> typeNames(const WidgetFactories& factories);

    // The model kept for `key` when it was read from `text` with `types`; it is then the most
    // recently used. Null otherwise (a model read from another text is forgotten).
    std::shared_ptr<const ScreenModel> matching(const std::string& key, const std::string& text,
                                                const std::vector<std::string>& types);
    // The model last kept for `key` with `types`, whatever the file holds now; null when none.
    std::shared_ptr<const ScreenModel> latest(const std::string& key, const std::vector<std::string>& types);
    // Keeps the model in place of any other for `key` (one over kMaxKeptFileBytes alone is not kept).
    void keep(const std::string& key, std::string text, std::vector<std::string> types,
              std::shared_ptr<const ScreenModel> model);

    // The file is gone or cannot be read any more: its model is not to be shown.
    void forget(const std::string& key);

    std::size_t count() const { return _files.size(); }
    std::size_t bytes() const { return _bytes; }

  private:
    struct KeptFile {
        std::string key;
        std::string text;
        std::vector<std::string> types;
        std::shared_ptr<const ScreenModel> model;
        std::size_t bytes() const { return text.size() + model->bytes; }
    };
    void forget(std::list<KeptFile>::iterator file);

    // Most recently used first.
    std::list<KeptFile> _files;
    std::unordered_map<std::string, std::list<KeptFile>::iterator> _byKey;
    std::size_t _bytes = 0;
};

}  // namespace velnorzui
