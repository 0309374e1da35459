/*
 * Turns the paths written in a document into what a widget can load, and tells the report which of
 * them are refused. Each lookup takes the string out of its JSON value, then goes one of two ways:
 * links of a remote screen are resolved against the document's URL, paths of a file screen are
 * placed inside its data folder. Screen links are also gathered into the list of a model reading,
 * when one was given. Apart from the quiet reading of pictures, the report only listens: the value
 * returned is the same with or without it.
 */
#include "screens/WidgetContext.h"

#include <string_view>
#include <utility>

#include "engine/network/UrlReference.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "screens/DataFolder.h"
#include "screens/DataPaths.h"
#include "screens/DocumentValues.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenAddress.h"

namespace velnorzui {

namespace {

// On a screen read from a file, a screen path starting with these letters is a URL.
constexpr const char* kWebPrefix = "http";

// Searching backwards from position 0 can match only at the very start, so the rest of a long text
// is not scanned.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// What a picture file must start with to be decoded: the PNG signature or a JPEG start of image.
bool looksLikePicture(const std::string& head) {
    constexpr std::string_view png("\x89PNG\r\n\x1a\n", 8);
    // Plain char may be signed: without the cast the byte 0xff would read as -1 and never equal
    // 0xff.
    const auto byte = [&head](std::size_t index) { return static_cast<unsigned char>(head[index]); };
    // The comparison stops at the end of a shorter head and finds it unequal, so an empty file
    // needs no check of its own.
    const bool isPng = head.compare(0, png.size(), png) == 0;
    const bool isJpeg = head.size() >= 3 && byte(0) == 0xff && byte(1) == 0xd8 && byte(2) == 0xff;
    return isPng || isJpeg;
}

}  // namespace

// The data folder and the resolver read the stored URL, not the parameter, which has been moved
// from by then. This relies on the header declaring `_remote` and `_documentUrl` before them.
WidgetContext::WidgetContext(Navigate2D* scene, ScreenOpener opener, DocumentReport* report,
                             std::string documentAddress)
    : _scene(scene),
      _remote(scene != nullptr && scene->isRemote),
      _opener(std::move(opener)),
      _report(report),
      _documentUrl(std::move(documentAddress)),
      _dataFolder(dataFolderOf(_documentUrl)),
      _linkResolver(_remote ? _documentUrl : std::string()) {}

// The scene stays null, which is what makes `readsOnly()` true, and with no opener `screenOpener`
// gives an empty creator.
WidgetContext::WidgetContext(bool remote, DocumentReport* report, std::string documentAddress,
                             std::vector<ScreenLink>* links)
    : _remote(remote),
      _links(links),
      _report(report),
      _documentUrl(std::move(documentAddress)),
      _dataFolder(dataFolderOf(_documentUrl)),
      _linkResolver(_remote ? _documentUrl : std::string()) {}

std::string WidgetContext::remoteLink(const std::string& written) const {
    if (isFetchableUrl(written) || _documentUrl.empty()) {
        return written;
    }
    std::optional<std::string> resolved = _linkResolver.resolve(written);
    // A reference that names another scheme ("file:", "ftp:") stays as written, and is not fetched.
    return resolved && isFetchableUrl(*resolved) ? std::move(*resolved) : written;
}

std::optional<std::string> WidgetContext::filePath(const std::string& written) const {
    // The flag is looked at on each call, so a worker has to set it before the first path is
    // judged.
    return _pathsAfresh ? dataFolderPathAfresh(written, _dataFolder) : dataFolderPath(written, _dataFolder);
}

bool WidgetContext::isRemote() const {
    return _remote;
}

std::optional<std::string> WidgetContext::picturePath(const rapidjson::Value& path) const {
    if (readsOnly() && _report == nullptr) {
        return std::nullopt;  // a quiet reading keeps no pictures: nothing to judge
    }
    const std::string written = stringOf(path);
    if (isRemote()) {
        std::string url = remoteLink(written);
        if (_report != nullptr && !isFetchableUrl(url)) {
            _report->skipped(&path,
                             "picture \"" + written + "\" is not an http or https URL and is not fetched");
        } else if (_report != nullptr) {
            _report->pictured(url, &path);
        }
        return url;
    }
    std::optional<std::string> file = filePath(written);
    // Without a report the file is not opened here: its contents are looked at only to have
    // something to tell.
    if (_report == nullptr) {
        return file;
    }
    if (!file) {
        _report->skipped(&path, "picture \"" + written + "\" is refused: outside the data folder");
        return file;
    }
    constexpr std::size_t kSignatureBytes = 8;
    // Eight bytes settle both formats: the PNG signature takes all eight, the JPEG test the first
    // three.
    const DataFile head = peekDataFile(*file, kSignatureBytes);
    if (head.status != DataFileStatus::Read) {
        _report->skipped(&path, "picture \"" + written + "\" is refused: " + describeStatus(head.status));
    } else if (!looksLikePicture(head.contents)) {
        _report->skipped(&path, "picture \"" + written + "\" is refused: not PNG or JPEG by its bytes");
    }
    return file;
}

// Unlike for a picture, the file itself is never opened: only where the path leads is judged.
std::optional<std::string> WidgetContext::resourcePath(const rapidjson::Value& path, const char* what) const {
    const std::string written = stringOf(path);
    if (isRemote()) {
        std::string url = remoteLink(written);
        if (_report != nullptr && !isFetchableUrl(url)) {
            _report->skipped(&path, std::string(what) + " \"" + written +
                                        "\" is not an http or https URL and is not fetched");
        }
        return url;
    }
    std::optional<std::string> file = filePath(written);
    if (_report != nullptr && !file) {
        _report->skipped(&path,
                         std::string(what) + " \"" + written + "\" is refused: outside the data folder");
    }
    return file;
}

std::optional<ScreenLink> WidgetContext::screenLink(const rapidjson::Value& path) const {
    std::string written = stringOf(path);
    if (isRemote() || startsWith(written, kWebPrefix)) {
        // A file screen's "http" link is already absolute and has no document URL to be resolved
        // against.
        if (isRemote()) {
            written = remoteLink(written);
        }
        if (_links != nullptr && isFetchableUrl(written)) {
            _links->push_back({written, true});
        }
        if (_report != nullptr) {
            if (!isFetchableUrl(written)) {
                _report->skipped(&path,
                                 "screen \"" + written + "\" is not an http or https URL and is not fetched");
            } else {
                _report->linked({written, true}, &path);
            }
        }
        // The text is moved out only here, after the list and the report have taken their copies.
        return ScreenLink{std::move(written), true};
    }
    std::optional<std::string> file = filePath(written);
    if (!file) {
        if (_report != nullptr) {
            _report->skipped(&path, "screen \"" + written + "\" is refused: outside the data folder");
        }
        return std::nullopt;
    }
    // Listed before the file is looked at, so a link to a file that cannot be read is still among
    // the links.
    if (_links != nullptr) {
        _links->push_back({*file, false});
    }
    if (_report != nullptr) {
        // No bytes are asked for: only the status matters.
        const DataFile head = peekDataFile(*file, 0);
        if (head.status != DataFileStatus::Read) {
            _report->skipped(&path, "screen \"" + written + "\" is refused: " + describeStatus(head.status));
        } else {
            _report->linked({*file, false}, &path);
        }
    }
    return ScreenLink{std::move(*file), false};
}

SceneCreator WidgetContext::refusedScreenNotice(const rapidjson::Value& path) const {
    // The text is made now and owned by the returned function, which runs after a tap, when the
    // document behind `path` is gone.
    std::string notice = "Cannot open \"" + shownAddress(stringOf(path)) +
                         "\": it leads outside the data folder of this screen";
    return [notice = std::move(notice)]() -> engine::Scene* {
        LoadingStatus::shared().showNotice(notice);
        // Null tells the jump that there is no scene to push.
        return nullptr;
    };
}

SceneCreator WidgetContext::screenOpener(const ScreenLink& link) const {
    // Calling an empty std::function would throw; the jump tests the empty creator it gets
    // instead.
    return _opener ? _opener(link) : SceneCreator();
}

}  // namespace velnorzui
