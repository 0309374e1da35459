#include "screens/ScreenLoader.h"

#include <utility>
#include <vector>

#include "navigation/Navigate2D.h"
#include "screens/KeptScreenFiles.h"
#include "screens/ScreenBuilder.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui {

namespace {

std::shared_ptr<const ScreenModel> readQuietly(const std::string& path, std::string text) {
    KeptScreenFiles& kept = KeptScreenFiles::shared();
    const std::string key = KeptScreenFiles::keyOf(path);
    std::vector<std::string> types = KeptScreenFiles::typeNames(widgetFactories());
    if (std::shared_ptr<const ScreenModel> model = kept.matching(key, text, types)) {
        return model;
    }
    // The text ends at its first NUL byte, which `c_str` provides at the latest.
    std::shared_ptr<const ScreenModel> model =
        readScreenModel(text.c_str(), ScreenSource{false, path}, widgetFactories());
    kept.keep(key, std::move(text), std::move(types), model);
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
    return KeptScreenFiles::shared().count();
}

std::size_t keptScreenFileBytes() {
    return KeptScreenFiles::shared().bytes();
}

}  // namespace velnorzui
