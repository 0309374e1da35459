#pragma once

// Helpers shared by the showcase server's tests: an in-process server on an ephemeral port of
// 127.0.0.1, scratch folders, and readers for the screen documents it serves.

#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "publish/PictureFileCheck.h"
#include "showcase/Catalogue.h"
#include "showcase/FeedFolder.h"
#include "showcase/ShowcaseOptions.h"
#include "showcase/ShowcaseServer.h"
#include "support/DocumentWidgets.h"

namespace showcase_testing {

using namespace velnorzui::showcase;
using velnorzui::publish::PictureFormat;
using velnorzui::publish::pictureFormatOf;

// Decoded pixels of one picture, owned; empty when the bytes did not decode.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using DecodedPicture = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

inline DecodedPicture decodePicture(const std::string& bytes) {
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return DecodedPicture(stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr);
}

// A served or shipped picture file: its bytes, its format by its signature, its size in pixels.
struct PictureFile {
    std::string bytes;
    PictureFormat format = PictureFormat::Png;
    int width = 0;
    int height = 0;
};

// Nothing when the bytes are not a PNG or JPEG that decodes.
inline std::optional<PictureFile> readPicture(const std::string& bytes) {
    const std::optional<PictureFormat> format = pictureFormatOf(bytes);
    const DecodedPicture picture = format ? decodePicture(bytes) : DecodedPicture();
    if (!picture) {
        return std::nullopt;
    }
    return PictureFile{bytes, *format, picture->w, picture->h};
}

// A server serving `feeds` from its own thread for the lifetime of the object.
class RunningShowcase {
  public:
    explicit RunningShowcase(const std::vector<FeedOption>& feeds,
                             std::chrono::milliseconds responseDelay = std::chrono::milliseconds(0)) {
        if (!bind(responseDelay)) {
            return;
        }
        std::vector<FeedFolder> folders;
        for (const FeedOption& feed : feeds) {
            auto folder = scanFeedFolder(feed.name, feed.folder);
            if (!folder) {
                ADD_FAILURE() << "cannot scan " << feed.folder;
                continue;
            }
            folders.push_back(std::move(*folder));
        }
        std::ostringstream warnings;
        _catalogue = std::make_shared<const Catalogue>(buildCatalogue(folders, _baseUrl, warnings));
        _warnings = warnings.str();
        serve();
    }

    // Serves a catalogue made by the test itself, with nothing published first.
    explicit RunningShowcase(Catalogue catalogue,
                             std::chrono::milliseconds responseDelay = std::chrono::milliseconds(0)) {
        if (!bind(responseDelay)) {
            return;
        }
        _catalogue = std::make_shared<const Catalogue>(std::move(catalogue));
        serve();
    }

  private:
    bool bind(std::chrono::milliseconds responseDelay) {
        _server.setResponseDelay(responseDelay);
        auto port = _server.bind("127.0.0.1", 0);
        if (!port) {
            ADD_FAILURE() << "cannot bind an ephemeral port on 127.0.0.1";
            return false;
        }
        _port = *port;
        _baseUrl = "http://127.0.0.1:" + std::to_string(_port);
        return true;
    }

    void serve() {
        _thread = std::thread([this] { _server.serve(_catalogue); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!_server.isRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(_server.isRunning());
    }

  public:
    ~RunningShowcase() {
        _server.stop();
        if (_thread.joinable()) {
            _thread.join();
        }
    }

    const std::string& baseUrl() const { return _baseUrl; }
    const Catalogue& catalogue() const { return *_catalogue; }
    const std::string& warnings() const { return _warnings; }
    int port() const { return _port; }
    ServerStatistics statistics() const { return _server.statistics(); }

    // A client that sends paths exactly as given, so tests can send hostile ones.
    std::unique_ptr<httplib::Client> client() const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", _port);
        client->set_url_encode(false);
        client->set_connection_timeout(5);
        client->set_read_timeout(10);
        return client;
    }

  private:
    ShowcaseServer _server;
    std::shared_ptr<const Catalogue> _catalogue;
    std::thread _thread;
    std::string _baseUrl;
    std::string _warnings;
    int _port = 0;
};

// A folder under the system's temporary folder, removed again with the object.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::random_device seed;
        _path =
            std::filesystem::temp_directory_path() / ("velnorzui-showcase-test-" + std::to_string(seed()));
        std::filesystem::create_directories(_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    const std::filesystem::path& path() const { return _path; }

    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((_path / name).parent_path());
        std::ofstream(_path / name, std::ios::binary) << bytes;
    }

  private:
    std::filesystem::path _path;
};

// A width x height picture, left half red and right half blue, encoded in `format`.
inline std::string twoColourPicture(int width, int height, PictureFormat format) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect left{0, 0, width / 2, height};
    SDL_Rect right{width / 2, 0, width - width / 2, height};
    SDL_FillRect(surface, &left, SDL_MapRGBA(surface->format, 255, 0, 0, 255));
    SDL_FillRect(surface, &right, SDL_MapRGBA(surface->format, 0, 0, 255, 255));
    std::string bytes(static_cast<size_t>(width * height * 4 + 65536), '\0');
    SDL_RWops* stream = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    int failed = format == PictureFormat::Jpeg ? IMG_SaveJPG_RW(surface, stream, 0, 95)
                                               : IMG_SavePNG_RW(surface, stream, 0);
    bytes.resize(failed == 0 ? static_cast<size_t>(SDL_RWtell(stream)) : 0);
    SDL_RWclose(stream);
    SDL_FreeSurface(surface);
    return bytes;
}

// One pixel of an encoded picture as RGBA (all zero when it does not decode).
inline SDL_Color pixelAt(const std::string& encoded, int x, int y) {
    DecodedPicture picture = decodePicture(encoded);
    if (!picture || x >= picture->w || y >= picture->h) {
        return SDL_Color{0, 0, 0, 0};
    }
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(picture.get(), SDL_PIXELFORMAT_ABGR8888, 0);
    auto* pixels = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    SDL_Color colour{pixels[0], pixels[1], pixels[2], pixels[3]};
    SDL_FreeSurface(surface);
    return colour;
}

// The picture is red on its left edge and blue on its right, as twoColourPicture made it.
inline bool isRedThenBlue(const std::string& encoded) {
    DecodedPicture picture = decodePicture(encoded);
    if (!picture) {
        return false;
    }
    SDL_Color left = pixelAt(encoded, 1, picture->h / 2);
    SDL_Color right = pixelAt(encoded, picture->w - 2, picture->h / 2);
    return left.r > 200 && left.b < 60 && right.b > 200 && right.r < 60;
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// The two feeds that ship with the server, from the source tree.
inline std::vector<FeedOption> shippedFeeds() {
    return defaultFeeds({});
}

inline size_t picturesIn(const std::filesystem::path& folder) {
    auto feed = scanFeedFolder("count", folder);
    return feed ? feed->pictures.size() : 0;
}

inline bool isRect(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return false;
    }
    for (const char* member : {"x", "y", "width", "height"}) {
        if (!value.HasMember(member) || !value[member].IsNumber()) {
            return false;
        }
    }
    return true;
}

using document_widgets::Box;
using document_widgets::linksOf;
using document_widgets::toBox;
using document_widgets::widgetsOfType;

}  // namespace showcase_testing
