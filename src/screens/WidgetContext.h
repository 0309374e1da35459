#pragma once

#include <functional>
#include <optional>
#include <string>

#include "rapidjson/document.h"
#include "screens/DocumentReport.h"
#include "screens/SceneCreator.h"

namespace velnorzui {

class Navigate2D;

// What the screen builder hands a widget factory besides the widget's object: the scene being
// built, where the document's paths lead, a way to open a linked screen, and the report of what
// is skipped (none in the program, which builds quietly). Factories need nothing else from the
// builder or the loaders. Lives only during one build.
class WidgetContext {
  public:
    // Turns a resolved screen link into what a jump runs after its glide.
    using ScreenOpener = std::function<SceneCreator(const ScreenLink& link)>;

    WidgetContext(Navigate2D* scene, ScreenOpener opener, DocumentReport* report = nullptr);

    Navigate2D* scene() const { return _scene; }
    bool isRemote() const;
    // Null when nobody asked for a report.
    DocumentReport* report() const { return _report; }

    // A picture path as written in the document: on a remote screen the URL unchanged, otherwise
    // "data/<path>" inside the data folder. Nothing when a file path is refused.
    std::optional<std::string> picturePath(const rapidjson::Value& path) const;

    // Where a "screen_path" leads: on a remote screen, or when it begins with "http", a URL to
    // fetch; otherwise a file of the data folder. Nothing when a file path is refused.
    std::optional<ScreenLink> screenLink(const rapidjson::Value& path) const;

    SceneCreator screenOpener(const ScreenLink& link) const;

  private:
    Navigate2D* _scene;
    ScreenOpener _opener;
    DocumentReport* _report;
};

}  // namespace velnorzui
