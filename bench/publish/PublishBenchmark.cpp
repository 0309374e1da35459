// velnorzui_publish_bench [--pictures N] [--rounds N] [--keep] [--only photos|gigapixel|tree]
//                         [--side N] [--tree-pictures N] [--tree-folders N]
// Generates its pictures in a scratch folder, then measures, in one run:
//   photos: N (200) photographs of 2 megapixels and a 12,000 x 8,000 scan
//     - publishing the photographs with velnorzui-publish on all cores, against the vips command
//       line's thumbnailer run over the same files on all cores for the same levels (thumbnail,
//       intermediate and close-up), rounds alternating so both see the same machine; best of each;
//     - a second publishing run with nothing changed;
//     - the peak resident memory of publishing the scan alone.
//     Targets: <= 1.3x the thumbnailer, < 1 s, < 300 MB.
//   gigapixel: one picture of --side (40,000) pixels square, published (a Deep Zoom pyramid and
//     its levels) against `vips dzsave` alone on it with the same tiles, --rounds rounds
//     alternating, best of each; peak resident memory.
//     Targets: <= 1.1x vips dzsave, < 1 GB.
//   tree: --tree-pictures (100,000) pictures of 0.3 megapixels in --tree-folders (300) folders,
//     published against `vips thumbnail` over the same files on all cores; then a run with one
//     picture changed. Targets: <= 1.3x vips thumbnail, < 3 s.
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildRuns.h"
#include "publish/PictureProcessor.h"
#include "publish/PictureSizes.h"

namespace fs = std::filesystem;
using namespace publish_bench;

namespace {

constexpr int kPhotoWidth = 1732;  // 2 megapixels at 3:2
constexpr int kPhotoHeight = 1155;
constexpr int kScanWidth = 12000;
constexpr int kScanHeight = 8000;
constexpr double kTargetRatio = 1.3;
constexpr double kTargetUnchangedSeconds = 1.0;
constexpr double kTargetPeakMegabytes = 300.0;
constexpr int kGigapixelSide = 40000;
constexpr double kTargetGigapixelRatio = 1.1;
constexpr double kTargetGigapixelMegabytes = 1024.0;
constexpr int kTreePhotoWidth = 640;  // 0.3 megapixels
constexpr int kTreePhotoHeight = 480;
constexpr double kTargetTreeRatio = 1.3;
constexpr double kTargetOneChangedSeconds = 3.0;
constexpr size_t kTreeDistinctPhotos = 300;

// A photograph-like picture: smooth colour over the frame with grain, so that it compresses and
// decodes like a photograph rather than like a flat fill. `seed` makes each one different.
void writePhotograph(const fs::path& path, int width, int height, int seed) {
    vips::VImage xy = vips::VImage::xyz(width, height);
    const double phase = seed * 0.37;
    vips::VImage red = (xy[0] * (6.0 / width) + phase).sin() * 60.0 + 128.0;
    vips::VImage green = (xy[1] * (5.0 / height) + phase).cos() * 60.0 + 120.0;
    vips::VImage blue = ((xy[0] + xy[1]) * (4.0 / (width + height))).sin() * 50.0 + 110.0;
    vips::VImage grain = vips::VImage::gaussnoise(
        width, height, vips::VImage::option()->set("sigma", 12.0)->set("mean", 0.0)->set("seed", seed));
    vips::VImage picture = (red + grain).bandjoin(green + grain).bandjoin(blue + grain);
    picture.cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90));
}

// The levels velnorzui-publish makes of a picture (besides the pressed thumbnail): the baselines
// make the same.
struct Level {
    const char* name;
    int width;
    int height;
};
constexpr Level kLevels[] = {
    {"t", velnorzui::publish::kThumbnailMaxWidth, velnorzui::publish::kThumbnailMaxHeight},
    {"m", velnorzui::publish::kIntermediateMaxWidth, velnorzui::publish::kIntermediateMaxHeight},
    {"c", velnorzui::publish::kCloseUpMaxSide, velnorzui::publish::kCloseUpMaxSide}};

std::vector<std::vector<std::string>> thumbnailerCommands(const std::vector<fs::path>& photos,
                                                          const fs::path& out) {
    std::vector<std::vector<std::string>> commands;
    for (const fs::path& photo : photos) {
        for (const Level& level : kLevels) {
            commands.push_back(
                {VELNORZUI_VIPS_PROGRAM, "thumbnail", photo.string(),
                 (out / (photo.stem().string() + "-" + level.name + ".jpg[Q=85,strip]")).string(),
                 std::to_string(level.width), "--height", std::to_string(level.height), "--size", "down"});
        }
    }
    return commands;
}

// The same levels with the batch thumbnailer: per level one vipsthumbnail per core, each over its
// share of the files, so no process is started per picture.
std::vector<std::vector<std::string>> batchCommands(const std::vector<fs::path>& photos, const fs::path& out,
                                                    unsigned cores) {
    const std::string batch = (fs::path(VELNORZUI_VIPS_PROGRAM).parent_path() / "vipsthumbnail").string();
    std::vector<std::vector<std::string>> commands;
    for (const Level& level : kLevels) {
        for (unsigned share = 0; share < cores; ++share) {
            std::vector<std::string> command{
                batch, "--size", std::to_string(level.width) + "x" + std::to_string(level.height) + ">", "-o",
                (out / (std::string("%s-") + level.name + ".jpg[Q=85,strip]")).string()};
            for (size_t index = share; index < photos.size(); index += cores) {
                command.push_back(photos[index].string());
            }
            if (command.size() > 5) {
                commands.push_back(std::move(command));
            }
        }
    }
    return commands;
}

// Makes the pictures in a child process of its own, so that this process stays small: a
// program started from it would otherwise report this process's memory as its own peak.
bool generatePictures(const std::vector<fs::path>& files, const fs::path& scan, unsigned cores) {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        if (!velnorzui::publish::startPictureLibrary(1)) {
            _exit(1);
        }
        std::vector<std::thread> makers;
        for (unsigned worker = 0; worker < cores; ++worker) {
            makers.emplace_back([&, worker] {
                for (size_t index = worker; index < files.size(); index += cores) {
                    writePhotograph(files[index], kPhotoWidth, kPhotoHeight, static_cast<int>(index));
                }
            });
        }
        for (std::thread& maker : makers) {
            maker.join();
        }
        writePhotograph(scan, kScanWidth, kScanHeight, 7);
        _exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `make` in a child process, so the pictures' memory never counts as a measured program's.
template <typename Make>
bool inChild(Make make) {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        _exit(velnorzui::publish::startPictureLibrary(1) && make() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A square picture with detail at every scale that is cheap to compute: ramps, a ripple and
// bands, so tiles of every level differ from one another and compress like a picture.
bool writeBigPicture(const fs::path& path, int side) {
    vips::VImage xy = vips::VImage::xyz(side, side);
    vips::VImage red = (xy[0] * (255.0 / side));
    vips::VImage green = (xy[1] * (255.0 / side));
    vips::VImage blue = ((xy[0] + xy[1]) * (1.0 / 8)).sin() * 60.0 + 120.0;
    red.bandjoin(green)
        .bandjoin(blue)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(path.c_str(), vips::VImage::option()->set("Q", 85));
    return true;
}

std::vector<std::string> publishCommand(const fs::path& source, const fs::path& output) {
    return {VELNORZUI_PUBLISH_PROGRAM, source.string(), output.string(), "--base-url",
            "http://127.0.0.1:8080"};
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

bool gigapixelSection(const fs::path& scratch, int side, int rounds) {
    const fs::path source = scratch / "gigapixel";
    fs::create_directories(source);
    const fs::path picture = source / "big.jpg";
    std::printf("generating a picture of %d x %d...\n", side, side);
    std::fflush(stdout);
    if (!inChild([&] { return writeBigPicture(picture, side); })) {
        std::fprintf(stderr, "the big picture could not be made\n");
        return false;
    }
    const std::string suffix = ".jpg[Q=85,strip]";
    fs::create_directories(scratch / "dzsave");
    // Rounds alternate between the two, so both see the same machine; the best of each counts.
    double baseline = 1e9;
    double publishing = 1e9;
    long baselineKilobytes = 0;
    long publishedKilobytes = 0;
    bool allOk = true;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "big-" + std::to_string(round);
        const RunResult dzsave =
            runAll({{VELNORZUI_VIPS_PROGRAM, "dzsave", picture.string(), (scratch / "dzsave" / name).string(),
                     "--tile-size", std::to_string(velnorzui::publish::kTileSize), "--overlap",
                     std::to_string(velnorzui::publish::kTileOverlap), "--suffix", suffix}},
                   1);
        const RunResult published = runAll({publishCommand(source, scratch / ("gigapixel-site-" + name))}, 1);
        std::printf("round %d: vips dzsave %.2f s, velnorzui-publish %.2f s\n", round + 1, dzsave.seconds,
                    published.seconds);
        std::fflush(stdout);
        allOk = allOk && dzsave.ok && published.ok;
        baseline = std::min(baseline, dzsave.seconds);
        publishing = std::min(publishing, published.seconds);
        baselineKilobytes = std::max(baselineKilobytes, dzsave.peakKilobytes);
        publishedKilobytes = std::max(publishedKilobytes, published.peakKilobytes);
        std::error_code ignored;
        fs::remove_all(scratch / "dzsave" / (name + "_files"), ignored);
        fs::remove_all(scratch / ("gigapixel-site-" + name), ignored);
    }
    const double ratio = publishing / baseline;
    const double megabytes = static_cast<double>(publishedKilobytes) / 1024.0;
    std::printf("\n%d x %d picture (%.1f gigapixels)\n", side, side, double(side) * side / 1e9);
    std::printf("  vips dzsave alone:   %7.2f s, peak memory %.0f MB (best of %d)\n", baseline,
                static_cast<double>(baselineKilobytes) / 1024.0, rounds);
    std::printf(
        "  velnorzui-publish:   %7.2f s  = %.2fx vips dzsave (target <= %.1fx: %s), peak memory %.0f MB "
        "(target < %.0f MB: %s)\n",
        publishing, ratio, kTargetGigapixelRatio, verdict(ratio <= kTargetGigapixelRatio), megabytes,
        kTargetGigapixelMegabytes, verdict(megabytes < kTargetGigapixelMegabytes));
    std::fflush(stdout);
    return allOk;
}

bool treeSection(const fs::path& scratch, int pictures, int folders, unsigned cores) {
    const fs::path source = scratch / "tree";
    std::vector<fs::path> files;
    for (int index = 0; index < pictures; ++index) {
        char name[64];
        std::snprintf(name, sizeof name, "folder-%03d/picture-%06d.jpg", index % folders, index);
        files.push_back(source / name);
    }
    for (int folder = 0; folder < folders; ++folder) {
        char name[32];
        std::snprintf(name, sizeof name, "folder-%03d", folder);
        fs::create_directories(source / name);
    }
    std::printf("generating %d pictures of %d x %d in %d folders...\n", pictures, kTreePhotoWidth,
                kTreePhotoHeight, folders);
    std::fflush(stdout);
    // A few hundred distinct photographs, copied under the other names: each file is still read and
    // decoded on its own by both sides, and a tree of 100,000 is made in seconds, not a quarter
    // of an hour.
    const size_t distinct = std::min<size_t>(files.size(), kTreeDistinctPhotos);
    const bool made = inChild([&] {
        std::vector<std::thread> makers;
        for (unsigned worker = 0; worker < cores; ++worker) {
            makers.emplace_back([&, worker] {
                for (size_t index = worker; index < distinct; index += cores) {
                    writePhotograph(files[index], kTreePhotoWidth, kTreePhotoHeight, static_cast<int>(index));
                }
            });
        }
        for (std::thread& maker : makers) {
            maker.join();
        }
        std::error_code error;
        for (size_t index = distinct; index < files.size() && !error; ++index) {
            fs::copy_file(files[index % distinct], files[index], error);
        }
        return !error;
    });
    if (!made) {
        std::fprintf(stderr, "the tree could not be made\n");
        return false;
    }
    const fs::path thumbnails = scratch / "tree-thumbnails";
    fs::create_directories(thumbnails);
    std::vector<std::vector<std::string>> commands;
    for (const fs::path& file : files) {
        commands.push_back({VELNORZUI_VIPS_PROGRAM, "thumbnail", file.string(),
                            (thumbnails / (file.stem().string() + ".jpg[Q=85,strip]")).string(),
                            std::to_string(velnorzui::publish::kThumbnailMaxWidth), "--height",
                            std::to_string(velnorzui::publish::kThumbnailMaxHeight), "--size", "down"});
    }
    const RunResult thumbnailer = runAll(commands, cores);
    const RunResult published = runAll({publishCommand(source, scratch / "tree-site")}, 1);
    const RunResult unchanged = runAll({publishCommand(source, scratch / "tree-site")}, 1);
    // One picture changed: new pixels, so its size and time both differ.
    inChild([&] {
        writePhotograph(files[files.size() / 2], kTreePhotoWidth, kTreePhotoHeight, -1);
        return true;
    });
    const RunResult oneChanged = runAll({publishCommand(source, scratch / "tree-site")}, 1);
    const double ratio = published.seconds / thumbnailer.seconds;
    std::printf("\n%d pictures of 0.3 MP in %d folders, %u cores\n", pictures, folders, cores);
    std::printf("  vips thumbnail, one each:   %7.2f s\n", thumbnailer.seconds);
    std::printf(
        "  velnorzui-publish:          %7.2f s  = %.2fx vips thumbnail (target <= %.1fx: %s), peak "
        "memory %.0f MB\n",
        published.seconds, ratio, kTargetTreeRatio, verdict(ratio <= kTargetTreeRatio),
        static_cast<double>(published.peakKilobytes) / 1024.0);
    std::printf("  rerun, nothing changed:     %7.2f s\n", unchanged.seconds);
    std::printf("  rerun, one picture changed: %7.2f s  (target < %.0f s: %s)\n", oneChanged.seconds,
                kTargetOneChangedSeconds, verdict(oneChanged.seconds < kTargetOneChangedSeconds));
    std::fflush(stdout);
    return thumbnailer.ok && published.ok && unchanged.ok && oneChanged.ok;
}

bool photosSection(const fs::path& scratch, int pictureCount, int rounds, unsigned cores);

}  // namespace

int main(int argc, char** argv) {
    int pictureCount = 200;
    int rounds = 2;
    bool keep = false;
    std::string only;
    int side = kGigapixelSide;
    int treePictures = 100000;
    int treeFolders = 300;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--keep") {
            keep = true;
            continue;
        }
        if (index + 1 >= argc) {
            break;
        }
        ++index;
        if (option == "--pictures") {
            pictureCount = std::max(1, std::atoi(argv[index]));
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[index]));
        } else if (option == "--only") {
            only = argv[index];
        } else if (option == "--side") {
            side = std::max(4097, std::atoi(argv[index]));
        } else if (option == "--tree-pictures") {
            treePictures = std::max(1, std::atoi(argv[index]));
        } else if (option == "--tree-folders") {
            treeFolders = std::max(1, std::atoi(argv[index]));
        }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::random_device seed;
    const fs::path scratch =
        fs::temp_directory_path() / ("velnorzui-publish-bench-" + std::to_string(seed()));
    bool allOk = true;
    if (only.empty() || only == "photos") {
        allOk = photosSection(scratch, pictureCount, rounds, cores) && allOk;
    }
    if (only.empty() || only == "gigapixel") {
        allOk = gigapixelSection(scratch, side, rounds) && allOk;
    }
    if (only.empty() || only == "tree") {
        allOk = treeSection(scratch, treePictures, treeFolders, cores) && allOk;
    }
    if (!allOk) {
        std::printf("some runs failed\n");
    }
    if (keep) {
        std::printf("the pictures and what was published are kept in %s\n", scratch.c_str());
    } else {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    return allOk ? 0 : 1;
}

namespace {

bool photosSection(const fs::path& scratch, int pictureCount, int rounds, unsigned cores) {
    const fs::path photos = scratch / "photos";
    const fs::path scans = scratch / "scans";
    fs::create_directories(photos);
    fs::create_directories(scans);

    std::printf("generating %d photographs of %d x %d and a scan of %d x %d on %u cores...\n", pictureCount,
                kPhotoWidth, kPhotoHeight, kScanWidth, kScanHeight, cores);
    std::fflush(stdout);
    std::vector<fs::path> files;
    for (int index = 0; index < pictureCount; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%03d.jpg", index);
        files.push_back(photos / name);
    }
    if (!generatePictures(files, scans / "scan.jpg", cores)) {
        std::fprintf(stderr, "the pictures could not be made\n");
        return false;
    }

    double bestThumbnailer = 1e9;
    double bestBatch = 1e9;
    double bestPublish = 1e9;
    bool allOk = true;
    for (int round = 0; round < rounds; ++round) {
        const fs::path thumbnails = scratch / ("thumbnails-" + std::to_string(round));
        const fs::path batched = scratch / ("batched-" + std::to_string(round));
        fs::create_directories(thumbnails);
        fs::create_directories(batched);
        const RunResult thumbnailer = runAll(thumbnailerCommands(files, thumbnails), cores);
        const RunResult batch = runAll(batchCommands(files, batched, cores), cores);
        const RunResult published =
            runAll({publishCommand(photos, scratch / ("site-" + std::to_string(round)))}, 1);
        allOk = allOk && thumbnailer.ok && batch.ok && published.ok;
        std::printf(
            "round %d: vips thumbnail %.2f s, vipsthumbnail in batches %.2f s, velnorzui-publish %.2f s\n",
            round + 1, thumbnailer.seconds, batch.seconds, published.seconds);
        std::fflush(stdout);
        bestThumbnailer = std::min(bestThumbnailer, thumbnailer.seconds);
        bestBatch = std::min(bestBatch, batch.seconds);
        bestPublish = std::min(bestPublish, published.seconds);
    }
    const RunResult unchanged = runAll({publishCommand(photos, scratch / "site-0")}, 1);
    const RunResult scan = runAll({publishCommand(scans, scratch / "scan-site")}, 1);
    allOk = allOk && unchanged.ok && scan.ok;

    const double ratio = bestPublish / bestThumbnailer;
    const double scanMegabytes = static_cast<double>(scan.peakKilobytes) / 1024.0;
    std::printf("\n%d photographs, 2 MP, %u cores (best of %d rounds)\n", pictureCount, cores, rounds);
    std::printf("  vips thumbnail, 3 levels each:   %6.2f s\n", bestThumbnailer);
    std::printf("  vipsthumbnail, one per core:     %6.2f s\n", bestBatch);
    std::printf(
        "  velnorzui-publish:               %6.2f s  = %.2fx vips thumbnail (target <= %.1fx: %s), %.2fx "
        "vipsthumbnail\n",
        bestPublish, ratio, kTargetRatio, verdict(ratio <= kTargetRatio), bestPublish / bestBatch);
    std::printf("  second run, nothing changed:     %6.2f s  (target < %.0f s: %s)\n", unchanged.seconds,
                kTargetUnchangedSeconds, verdict(unchanged.seconds < kTargetUnchangedSeconds));
    std::printf("%d x %d scan: %.2f s, peak memory %.0f MB  (target < %.0f MB: %s)\n", kScanWidth,
                kScanHeight, scan.seconds, scanMegabytes, kTargetPeakMegabytes,
                verdict(scanMegabytes < kTargetPeakMegabytes));
    std::fflush(stdout);
    return allOk;
}

}  // namespace
