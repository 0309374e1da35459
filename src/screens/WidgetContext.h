#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/network/UrlReference.h"
#include "rapidjson/document.h"
#include "screens/DocumentReport.h"
#include "screens/SceneCreator.h"

namespace velnorzui {

class Navigate2D;

// What the screen builder hands a widget factory besides the widget's object: the scene being
// built, where the document's paths lead, a way to open a linked screen, and the report of what
// is skipped (none in the program, which builds quietly). Factories need nothing else from the
// builder or the loaders. Lives only during one build or one reading.
//
// A context without a scene reads only: the document model is being read (on any thread, see
// ScreenModel). A factory then judges its element and names its pictures and screens exactly as
// when it builds, and makes no widget.
class WidgetContext {
  public:
    // Turns a resolved screen link into what a jump runs after its glide.
    using ScreenOpener = std::function<SceneCreator(const ScreenLink& link)>;

    // `documentAddress` is where the document came from: for a fetched one its URL, from which its
    // relative links are read; for a file its location (see DataPaths.h), whose data folder its
    // paths lead into (the program's own when it is empty).
    WidgetContext(Navigate2D* scene, ScreenOpener opener, DocumentReport* report = nullptr,
                  std::string documentAddress = std::string());
    // For reading a model: every screen a widget leads to is added to `links` (when given).
    WidgetContext(bool remote, DocumentReport* report, std::string documentAddress,
                  std::vector<ScreenLink>* links);

    bool readsOnly() const { return _scene == nullptr; }
    // A reading on a worker judges every file path afresh (see dataFolderPathAfresh): the verdicts
    // remembered during a build are the main thread's.
    void judgePathsAfresh() { _pathsAfresh = true; }

    Navigate2D* scene() const { return _scene; }
    bool isRemote() const;
    // Null when nobody asked for a report.
    DocumentReport* report() const { return _report; }

    // A picture path as written in the document: on a remote screen an http(s) URL unchanged, or a
    // relative one resolved against the document's URL; otherwise the location of the path inside
    // the document's data folder ("data/<path>" in the program's own). Nothing when a file path is
    // refused, and in a reading without a report, which keeps no pictures.
    std::optional<std::string> picturePath(const rapidjson::Value& path) const;

    // Any other file a widget names (`what` names the widget in the report): on a remote screen a
    // URL as for a picture, otherwise its location inside the data folder; nothing when refused.
    std::optional<std::string> resourcePath(const rapidjson::Value& path, const char* what) const;

    // Where a "screen_path" leads: on a remote screen (resolved as a picture path is), or when it
    // begins with "http", a URL to fetch; otherwise a file of the data folder. Nothing when a file
    // path is refused.
    std::optional<ScreenLink> screenLink(const rapidjson::Value& path) const;
    // What a jump whose "screen_path" was refused runs after its glide: it opens nothing and tells
    // the user why.
    SceneCreator refusedScreenNotice(const rapidjson::Value& path) const;

    SceneCreator screenOpener(const ScreenLink& link) const;

    // Whether the screen's jumps, unless one says otherwise, bring the view back where it was when
    // their screen closes (the document's "seamless", true when it does not say).
    bool seamless() const { return _seamless; }
    void setSeamless(bool seamless) { _seamless = seamless; }

  private:
    // On a remote screen: the written link, or where it points from the document's URL.
    std::string remoteLink(const std::string& written) const;
    // A path of a file screen's document, inside its data folder.
    std::optional<std::string> filePath(const std::string& written) const;

    Navigate2D* _scene = nullptr;
    bool _remote = false;
    std::vector<ScreenLink>* _links = nullptr;
    ScreenOpener _opener;
    DocumentReport* _report;
    std::string _documentUrl;
    // Of a file's document: empty for the program's own data folder.
    std::string _dataFolder;
    bool _seamless = true;
    // Of a remote document: resolves its links, read once for them all.
    engine::network::UrlReferenceResolver _linkResolver;
    bool _pathsAfresh = false;
};

}  // namespace velnorzui
