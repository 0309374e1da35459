#include "publish/PictureProcessor.h"

#include <glib.h>
#include <vips/vips8>
// After vips8: it needs the library's own declarations first.
#include <vips/vector.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "publish/Digest.h"
#include "publish/PictureFileCheck.h"
#include "publish/PictureSizes.h"
#include "publish/SiteLinks.h"

namespace velnorzui::publish {

using vips::VError;
using vips::VImage;

namespace {

constexpr int kJpegQuality = 85;
// A large picture is read from its file in one pass, which one thread does; more threads for the
// scaling and tiling behind it gain nothing measurable past this, and each holds its own strips
// of every pyramid level (on 15 cores, a 12,000 x 8,000 picture peaked at 280 MB with one per
// core, 167 MB with four, in the same time).
constexpr unsigned kMostThreadsPerPicture = 4;
// A picture processed alone (a gigapixel scan, say) may use more: its pyramid's strips then are
// the run's only memory.
constexpr unsigned kMostThreadsAlone = 8;
constexpr int kHighlightFrame = 6;
// The scratch folders tile pyramids are built in, inside the output folder so that moving the
// tiles into place is a rename.
constexpr const char* kScratchFolder = ".velnorzui-publish/scratch";

std::atomic<unsigned> scratchCounter{0};

// A failure the publisher itself found, with its own reason (as opposed to one the picture library
// reports through its log).
class PublishFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The picture library keeps one error log for the whole process, so the log seen after a failure
// may hold other pictures' lines. Pictures are processed under a shared hold of this lock; the
// reason for a failure is read again under an exclusive one, with the log to itself.
std::shared_mutex& libraryLogLock() {
    static std::shared_mutex lock;
    return lock;
}

vips::VOption* loadOptions(VipsAccess access) {
    return VImage::option()->set("access", access)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

int orientationOf(const VImage& image) {
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0) {
        return 1;
    }
    const int orientation = image.get_int(VIPS_META_ORIENTATION);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// 8-bit sRGB (or grey), with its alpha when it has one: what the program's decoders read.
VImage displayable(VImage image) {
    const VipsInterpretation interpretation = image.interpretation();
    if (image.format() != VIPS_FORMAT_UCHAR || interpretation == VIPS_INTERPRETATION_CMYK ||
        interpretation == VIPS_INTERPRETATION_LAB || interpretation == VIPS_INTERPRETATION_scRGB) {
        const bool grey =
            interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
        image = image.colourspace(grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        image = image.cast(VIPS_FORMAT_UCHAR);
    }
    return image;
}

std::string encode(const VImage& image, PictureFormat format) {
    void* buffer = nullptr;
    size_t size = 0;
    if (format == PictureFormat::Jpeg) {
        VImage opaque = image.has_alpha() ? image.flatten() : image;
        opaque.write_to_buffer(".jpg", &buffer, &size,
                               VImage::option()->set("Q", kJpegQuality)->set("strip", true));
    } else {
        image.write_to_buffer(".png", &buffer, &size, VImage::option()->set("strip", true));
    }
    std::string bytes(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return bytes;
}

VImage thumbnailOf(const std::string& file, PixelSize box) {
    return displayable(VImage::thumbnail(file.c_str(), box.width,
                                         VImage::option()
                                             ->set("height", box.height)
                                             ->set("size", VIPS_SIZE_DOWN)
                                             ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)));
}

VImage framed(const VImage& picture, int frameWidth) {
    VImage image = picture.bands() < 3 ? picture.colourspace(VIPS_INTERPRETATION_sRGB) : picture;
    image = image.copy_memory();
    const int frame = std::clamp(frameWidth, 1, std::max(1, std::min(image.width(), image.height()) / 4));
    std::vector<double> ink{120, 200, 255};
    if (image.has_alpha()) {
        ink.push_back(255);
    }
    const int width = image.width();
    const int height = image.height();
    image.draw_rect(ink, 0, 0, width, frame, VImage::option()->set("fill", true));
    image.draw_rect(ink, 0, height - frame, width, frame, VImage::option()->set("fill", true));
    image.draw_rect(ink, 0, 0, frame, height, VImage::option()->set("fill", true));
    image.draw_rect(ink, width - frame, 0, frame, height, VImage::option()->set("fill", true));
    return image;
}

std::optional<PictureFormat> formatOfLoader(const VImage& image) {
    if (image.get_typeof("vips-loader") == 0) {
        return std::nullopt;
    }
    const std::string loader = image.get_string("vips-loader");
    if (loader.rfind("jpegload", 0) == 0) {
        return PictureFormat::Jpeg;
    }
    if (loader.rfind("pngload", 0) == 0) {
        return PictureFormat::Png;
    }
    return std::nullopt;
}

// Everything written so far for one picture; removed again when the picture fails.
class WrittenFiles {
  public:
    explicit WrittenFiles(OutputFolder& output) : _output(output) {}

    void write(const std::string& path, const std::string& bytes) {
        if (!_output.write(path, bytes)) {
            throw PublishFailure("cannot write " + path + " in the output folder");
        }
        _files.push_back(path);
    }
    void moved(const std::string& path) { _files.push_back(path); }
    void discard() {
        for (const std::string& file : _files) {
            _output.remove(file);
        }
        _files.clear();
    }
    const std::vector<std::string>& files() const { return _files; }

  private:
    OutputFolder& _output;
    std::vector<std::string> _files;
};

// Tiles of kTileSize with a pixel of overlap around each (what viewers use to draw tiles side by
// side without seams), in the picture's own format, down to a level of one pixel.
vips::VOption* pyramidOptions(PictureFormat format) {
    const std::string suffix =
        format == PictureFormat::Jpeg ? ".jpg[Q=" + std::to_string(kJpegQuality) + ",strip]" : ".png[strip]";
    return VImage::option()
        ->set("tile_size", kTileSize)
        ->set("overlap", kTileOverlap)
        ->set("layout", VIPS_FOREIGN_DZ_LAYOUT_DZ)
        ->set("suffix", suffix.c_str());
}

// Cuts the picture into a Deep Zoom pyramid (pyramids/<id>.dzi and pyramids/<id>_files/), built
// in a scratch folder and moved into place file by file, so a reader sees a level's old tile or
// its new one, never a half-written one.
void publishPyramid(const PictureTask& task, int orientation, PublishedPicture& picture, OutputFolder& output,
                    WrittenFiles& written) {
    // Reads picture.folder, .id and .format; sets picture.pyramid.
    VImage image = VImage::new_from_file(
        task.sourceFile.c_str(), loadOptions(orientation == 1 ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM));
    if (orientation != 1) {
        image = image.autorot();
    }
    image = displayable(image);
    if (picture.format == PictureFormat::Jpeg && image.has_alpha()) {
        image = image.flatten();
    }

    const std::string scratch = std::string(kScratchFolder) + "-" + std::to_string(::getpid()) + "-" +
                                std::to_string(scratchCounter++);
    if (!output.makeFolders(scratch)) {
        throw PublishFailure("cannot make a scratch folder in the output folder");
    }
    struct ScratchGuard {
        OutputFolder& output;
        const std::string& folder;
        ~ScratchGuard() { output.removeTree(folder); }
    } guard{output, scratch};

    image.dzsave((output.path() + "/" + scratch + "/p").c_str(), pyramidOptions(picture.format));

    const std::string name = joinSitePath(picture.folder, "pyramids/" + picture.id);
    std::error_code error;
    const std::filesystem::path tiles = std::filesystem::path(output.path()) / scratch / "p_files";
    for (std::filesystem::recursive_directory_iterator it(tiles, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        const std::string relative = std::filesystem::relative(it->path(), tiles, error).generic_string();
        // Only the levels' tiles are published: the library's properties file beside them holds
        // the source's metadata (camera, place), which every published picture is stripped of.
        if (relative.find('/') == std::string::npos) {
            continue;
        }
        const std::string to = name + "_files/" + relative;
        if (error || !output.move(scratch + "/p_files/" + relative, to)) {
            throw PublishFailure("the tile " + to + " was not made");
        }
        written.moved(to);
    }
    if (error || !output.move(scratch + "/p.dzi", name + ".dzi")) {
        throw PublishFailure("the pyramid " + name + ".dzi was not made");
    }
    written.moved(name + ".dzi");
    picture.pyramid = name + ".dzi";
}

// The pyramid of a big picture, cut on a thread of its own while the calling thread makes the
// picture's smaller levels: the pyramid's pass over the file decodes it on one thread, so the
// levels cost no extra time beside it. Joined (and its failure rethrown) by finish(), or joined
// and its files removed when the levels fail first.
class PyramidBeside {
  public:
    PyramidBeside(const PictureTask& task, int orientation, const PublishedPicture& picture,
                  OutputFolder& output)
        : _picture(picture), _written(output) {
        _thread = std::thread([this, &task, orientation, &output] {
            try {
                publishPyramid(task, orientation, _picture, output, _written);
            } catch (...) {
                _failure = std::current_exception();
            }
        });
    }
    PyramidBeside(const PyramidBeside&) = delete;
    PyramidBeside& operator=(const PyramidBeside&) = delete;
    ~PyramidBeside() {
        if (_thread.joinable()) {
            _thread.join();
            _written.discard();
        }
    }

    // The pyramid's description and files, once it is cut; throws what cutting it threw.
    std::string finish(WrittenFiles& written) {
        _thread.join();
        if (_failure) {
            _written.discard();
            std::rethrow_exception(_failure);
        }
        for (const std::string& file : _written.files()) {
            written.moved(file);
        }
        return _picture.pyramid;
    }

  private:
    PublishedPicture _picture;
    WrittenFiles _written;
    std::exception_ptr _failure;
    std::thread _thread;
};

std::string readWholeFile(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        const std::string message = error != nullptr ? error->message : "cannot read it";
        g_clear_error(&error);
        throw PublishFailure(message);
    }
    std::string bytes(contents, length);
    g_free(contents);
    return bytes;
}

std::string lastLineOf(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    const size_t newline = message.rfind('\n');
    return newline == std::string::npos ? message : message.substr(newline + 1);
}

// Why the library cannot decode `file`: read with the library's log to this thread alone, since
// the log of the failed attempt may hold lines of pictures processed beside it. Empty when the
// file decodes now (the failure was not the decoding's).
std::string libraryReasonFor(const std::string& file) {
    std::unique_lock<std::shared_mutex> alone(libraryLogLock());
    vips_error_clear();
    std::string reason;
    try {
        VImage image = VImage::new_from_file(file.c_str(), loadOptions(VIPS_ACCESS_SEQUENTIAL));
        static_cast<void>(image.avg());
    } catch (const VError& error) {
        reason = lastLineOf(error.what());
    }
    vips_error_clear();
    return reason;
}

void ignoreLibraryWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

const char* extensionOf(PictureFormat format) {
    return format == PictureFormat::Jpeg ? ".jpg" : ".png";
}

bool startPictureLibrary(unsigned parallelPictures) {
    static std::once_flag started;
    static bool running = false;
    std::call_once(started, [] {
        running = vips_init("velnorzui-publish") == 0;
        // A damaged picture is reported once, with the reason, in the run's summary; the library's
        // warnings about each of its damaged strips would only bury that.
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, ignoreLibraryWarning, nullptr);
        // Every picture is read once; keeping finished operations around only holds memory.
        vips_cache_set_max(0);
        // The library's run-time vector code is freed unsafely when many threads resize pictures
        // at once: making the contact sheets of a few dozen big folders crashed one run in two.
        // Its plain paths cost no measurable time here (decoding dominates).
        vips_vector_set_enabled(FALSE);
    });
    if (running) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned share = std::max(1u, cores / std::max(1u, parallelPictures));
        const unsigned most = parallelPictures <= 1 ? kMostThreadsAlone : kMostThreadsPerPicture;
        vips_concurrency_set(static_cast<int>(std::min(share, most)));
    }
    return running;
}

namespace {

// Every level and tile of the picture, written as `written` records them; a reason when the file is
// not a picture the site takes. Throws PublishFailure or the library's VError.
std::optional<std::string> publishLevels(const PictureTask& task, std::string& fileBytes,
                                         OutputFolder& output, PublishedPicture& picture,
                                         WrittenFiles& written) {
    const std::optional<PictureFormat> signature = pictureFormatOf(fileBytes);
    if (!signature) {
        return std::string("not a PNG or JPEG picture");
    }
    if (!isComplete(fileBytes, *signature)) {
        return std::string("truncated: the file ends before its picture does");
    }
    const VImage header = VImage::new_from_file(task.sourceFile.c_str(), loadOptions(VIPS_ACCESS_SEQUENTIAL));
    const std::optional<PictureFormat> format = formatOfLoader(header);
    if (!format || *format != *signature) {
        return std::string("not a PNG or JPEG picture");
    }
    picture.format = *format;
    const int orientation = orientationOf(header);
    const bool turned = orientation >= 5;
    picture.width = turned ? header.height() : header.width();
    picture.height = turned ? header.width() : header.height();
    const std::string extension = extensionOf(picture.format);
    picture.pyramid.clear();
    std::optional<PyramidBeside> pyramid;
    if (needsTiles(picture.width, picture.height)) {
        // Only a picture small enough to be its own close-up is copied whole.
        fileBytes = std::string();
        pyramid.emplace(task, orientation, picture, output);
    }
    auto levelPath = [&](const char* kind) {
        return joinSitePath(picture.folder, std::string(kind) + "/" + picture.id + extension);
    };

    const std::vector<PixelSize> sizes = largerLevelSizes(picture.width, picture.height);
    // A picture with a pyramid is decoded once more, shrunk while it is read to its close-up, and
    // its smaller levels are made from that: each pass over a gigapixel file costs seconds of
    // decoding and its own buffers beside the pyramid's.
    std::optional<VImage> closeUpPixels;
    if (pyramid && !sizes.empty()) {
        closeUpPixels = thumbnailOf(task.sourceFile, sizes.back()).copy_memory();
    }
    auto levelOf = [&](PixelSize box) {
        if (!closeUpPixels) {
            return thumbnailOf(task.sourceFile, box);
        }
        return closeUpPixels->thumbnail_image(box.width, VImage::option()->set("height", box.height));
    };
    // Held in memory: it is encoded twice (plain and framed), and a second pass over a
    // sequentially read file would read it out of order.
    const VImage thumbnail = levelOf({kThumbnailMaxWidth, kThumbnailMaxHeight}).copy_memory();
    picture.thumbnail = {levelPath("thumbnails"), thumbnail.width(), thumbnail.height()};
    written.write(picture.thumbnail.path, encode(thumbnail, picture.format));
    const VImage highlight = framed(thumbnail, kHighlightFrame);
    picture.highlight = {levelPath("highlights"), highlight.width(), highlight.height()};
    written.write(picture.highlight.path, encode(highlight, picture.format));

    picture.larger.clear();
    for (size_t index = 0; index < sizes.size(); ++index) {
        const bool closeUp = index + 1 == sizes.size();
        const std::string path = levelPath(closeUp ? "pictures" : "medium");
        const bool wholeFile = closeUp && sizes[index] == PixelSize{picture.width, picture.height} &&
                               orientation == 1 && header.format() == VIPS_FORMAT_UCHAR &&
                               header.interpretation() != VIPS_INTERPRETATION_CMYK;
        if (wholeFile) {
            written.write(path, fileBytes);
            picture.larger.push_back({path, picture.width, picture.height});
            continue;
        }
        const VImage level = closeUp && closeUpPixels ? *closeUpPixels : levelOf(sizes[index]);
        written.write(path, encode(level, picture.format));
        picture.larger.push_back({path, level.width(), level.height()});
    }

    fileBytes = std::string();
    if (pyramid) {
        picture.pyramid = pyramid->finish(written);
    }
    return std::nullopt;
}

}  // namespace

std::variant<PublishedPicture, std::string> processPicture(const PictureTask& task, OutputFolder& output) {
    PublishedPicture picture = task.picture;
    WrittenFiles written(output);
    std::string fileBytes;
    try {
        fileBytes = readWholeFile(task.sourceFile);
    } catch (const PublishFailure& error) {
        return "cannot be read (" + lastLineOf(error.what()) + ")";
    }
    picture.sourceDigest = textDigest(fileBytes);
    std::optional<std::string> refused;
    std::optional<std::string> failure;
    bool libraryFailed = false;
    {
        std::shared_lock<std::shared_mutex> beside(libraryLogLock());
        try {
            refused = publishLevels(task, fileBytes, output, picture, written);
        } catch (const PublishFailure& error) {
            failure = error.what();
        } catch (const VError&) {
            libraryFailed = true;
        }
    }
    if (refused) {
        written.discard();
        return *refused;
    }
    if (failure || libraryFailed) {
        written.discard();
        const std::string detail = failure ? *failure : libraryReasonFor(task.sourceFile);
        return "cannot be decoded or written" + (detail.empty() ? std::string() : " (" + detail + ")");
    }
    picture.files = written.files();
    return picture;
}

std::string makeBlankPicture(int side) {
    try {
        VImage blank = VImage::black(side, side, VImage::option()->set("bands", 4))
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        return encode(blank, PictureFormat::Png);
    } catch (const VError&) {
        return {};
    }
}

std::string makeCellPicture(bool pressed) {
    try {
        VImage cell =
            VImage::black(kThumbnailMaxWidth, kThumbnailMaxHeight, VImage::option()->set("bands", 4))
                .cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        return encode(pressed ? framed(cell, kHighlightFrame) : cell, PictureFormat::Png);
    } catch (const VError&) {
        return {};
    }
}

std::string makeFolderPicture(bool pressed) {
    try {
        VImage canvas =
            VImage::black(kThumbnailMaxWidth, kThumbnailMaxHeight, VImage::option()->set("bands", 4))
                .cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                .copy_memory();
        const std::vector<double> back{196, 150, 62, 255};
        const std::vector<double> front{238, 190, 92, 255};
        canvas.draw_rect(back, 14, 14, 78, 30, VImage::option()->set("fill", true));
        canvas.draw_rect(back, 14, 30, 172, 106, VImage::option()->set("fill", true));
        canvas.draw_rect(front, 14, 48, 172, 88, VImage::option()->set("fill", true));
        return encode(pressed ? framed(canvas, kHighlightFrame) : canvas, PictureFormat::Png);
    } catch (const VError&) {
        return {};
    }
}

}  // namespace velnorzui::publish
