#include "publish/Publisher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "publish/ContactSheet.h"
#include "publish/FolderGrid.h"
#include "publish/OutputFolder.h"
#include "publish/PictureProcessor.h"
#include "publish/PictureSizes.h"
#include "publish/PublishState.h"
#include "publish/SiteDocuments.h"
#include "publish/SiteLinks.h"

namespace velnorzui::publish {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBlankFile = "blank.png";
constexpr const char* kFolderFile = "folder.png";
constexpr const char* kFolderPressedFile = "folder-pressed.png";
constexpr const char* kCellFile = "cell.png";
constexpr const char* kCellPressedFile = "cell-pressed.png";
constexpr const char* kFolderScreen = "index.json";

std::string pictureScreenPath(const PublishedPicture& picture) {
    return joinSitePath(picture.folder, "screens/" + picture.id + ".json");
}

// The last run's record still stands for the picture: the same file, the same place in the site,
// and every file it wrote still there.
bool isUnchanged(const PublishedPicture& previous, const SourcePicture& source, const std::string& folder,
                 const OutputFolder& output) {
    if (previous.sourceSize != source.size || previous.sourceModified != source.modified ||
        previous.folder != folder || previous.id != source.id || previous.caption != source.caption) {
        return false;
    }
    return std::all_of(previous.files.begin(), previous.files.end(),
                       [&](const std::string& file) { return output.isFile(file); });
}

// Runs `work(index)` for every index below `count` on `threads` threads; `done(index)` is called
// on the calling thread as each one finishes.
template <typename Work, typename Done>
void runInParallel(size_t count, unsigned threads, Work work, Done done) {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<size_t> completed;
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned used = static_cast<unsigned>(std::min<size_t>(threads, count));
    for (unsigned worker = 0; worker < used; ++worker) {
        workers.emplace_back([&] {
            for (size_t index = next++; index < count; index = next++) {
                work(index);
                std::lock_guard<std::mutex> lock(mutex);
                completed.push_back(index);
                finished.notify_one();
            }
        });
    }
    for (size_t reported = 0; reported < count; ++reported) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return !completed.empty(); });
        const size_t index = completed.front();
        completed.pop_front();
        lock.unlock();
        done(index);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

LinkedPicture linkedPicture(const PublishedPicture& picture, const std::string& fromDocument,
                            const SiteLinks& links, bool withPyramid) {
    LinkedPicture linked;
    linked.caption = picture.caption;
    linked.thumbnail = {links.link(fromDocument, picture.thumbnail.path), picture.thumbnail.width,
                        picture.thumbnail.height};
    linked.highlightUrl = links.link(fromDocument, picture.highlight.path);
    for (const LevelFile& level : picture.larger) {
        linked.larger.push_back({links.link(fromDocument, level.path), level.width, level.height});
    }
    linked.screenUrl = links.link(fromDocument, pictureScreenPath(picture));
    if (withPyramid && !picture.pyramid.empty()) {
        linked.pyramidUrl = links.link(fromDocument, picture.pyramid);
    }
    return linked;
}

SharedLinks sharedLinks(const std::string& fromDocument, const SiteLinks& links) {
    return {links.link(fromDocument, kBlankFile), links.link(fromDocument, kFolderFile),
            links.link(fromDocument, kFolderPressedFile), links.link(fromDocument, kCellFile),
            links.link(fromDocument, kCellPressedFile)};
}

// One contact sheet of a folder's overview: its site path (named after what it shows, so an
// unchanged block keeps its sheet) and the thumbnails on it.
struct SheetJob {
    size_t folder = 0;
    size_t block = 0;
    std::string path;
    int width = 0;
    int height = 0;
    std::vector<SheetPicture> pictures;
};

std::string hexOf(std::uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4) {
        text += kHex[(value >> shift) & 0x0F];
    }
    return text;
}

// The sheets of a folder's overview, each block's pictures placed as the folder screen places
// their thumbnails.
std::vector<SheetJob> sheetsOf(size_t folderIndex, const SourceFolder& folder,
                               const std::vector<const PublishedPicture*>& pictures) {
    const FolderGrid grid(folder.children.size(), pictures.size());
    std::vector<SheetJob> sheets;
    if (!grid.overview) {
        return sheets;
    }
    const double zoom = static_cast<double>(grid.sheetWidth()) / grid.blockWidth();
    std::vector<std::uint64_t> fingerprints(grid.blockCount(), 14695981039346656037ULL);
    sheets.resize(grid.blockCount());
    auto mix = [](std::uint64_t& hash, const std::string& text) {
        for (char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        hash = (hash ^ 0xFF) * 1099511628211ULL;
    };
    for (size_t index = 0; index < pictures.size(); ++index) {
        const PublishedPicture& picture = *pictures[index];
        const size_t cell = folder.children.size() + index;
        const size_t block = grid.blockOf(cell);
        const int width = std::max(1, static_cast<int>(std::lround(picture.thumbnail.width * zoom)));
        const int height = std::max(1, static_cast<int>(std::lround(picture.thumbnail.height * zoom)));
        const int left =
            static_cast<int>(std::lround((grid.cellX(cell) - grid.blockLeft(block)) * zoom)) - width / 2;
        const int top = static_cast<int>(std::lround(
                            (grid.blockBottom(block) + grid.blockHeight() - grid.cellY(cell)) * zoom)) -
                        height / 2;
        sheets[block].pictures.push_back({picture.thumbnail.path, left, top, width, height});
        mix(fingerprints[block], picture.thumbnail.path + " " + std::to_string(picture.sourceSize) + " " +
                                     std::to_string(picture.sourceModified) + " " + std::to_string(left) +
                                     " " + std::to_string(top) + " " + std::to_string(width) + "x" +
                                     std::to_string(height));
    }
    for (size_t block = 0; block < sheets.size(); ++block) {
        SheetJob& sheet = sheets[block];
        sheet.folder = folderIndex;
        sheet.block = block;
        sheet.width = grid.sheetWidth();
        sheet.height = grid.sheetHeight();
        mix(fingerprints[block], std::to_string(sheet.width) + "x" + std::to_string(sheet.height));
        sheet.path = joinSitePath(folder.siteFolder, "overview/" + std::to_string(block) + "-" +
                                                         hexOf(fingerprints[block]) + ".jpg");
    }
    return sheets;
}

// What a folder's picture screens are made of: the folder's own screen (its title, links and every
// picture's caption, thumbnail and screen, in order), each picture's larger levels, size and
// pyramid, and the first picture screen as this program builds it (so a program that builds them
// differently, or another base URL, makes them again).
std::string screensFingerprint(const std::string& folderDocument,
                               const std::vector<const PublishedPicture*>& pictures,
                               const std::string& firstPictureDocument) {
    std::string facts = folderDocument;
    facts += '\n';
    facts += firstPictureDocument;
    for (const PublishedPicture* picture : pictures) {
        facts += '\n' + picture->id + ' ' + std::to_string(picture->width) + 'x' +
                 std::to_string(picture->height) + ' ' + picture->pyramid;
        for (const LevelFile& level : picture->larger) {
            facts +=
                ' ' + level.path + ' ' + std::to_string(level.width) + 'x' + std::to_string(level.height);
        }
    }
    return hexOf(textDigest(facts)) + "-" + std::to_string(pictures.size());
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto [outerEnd, innerAt] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

}  // namespace

PublishSummary publishSite(const PublishOptions& options, PublishListener& listener) {
    const auto startedAt = std::chrono::steady_clock::now();
    PublishSummary summary;
    std::error_code error;
    const fs::path source = fs::weakly_canonical(options.source, error);
    if (error || !fs::is_directory(source, error)) {
        summary.error = options.source.string() + " is not a readable folder";
        return summary;
    }
    const fs::path outputPath = fs::weakly_canonical(options.output, error);
    if (error) {
        summary.error = "cannot use " + options.output.string() + " as the output folder";
        return summary;
    }
    if (isWithin(outputPath, source) || isWithin(source, outputPath)) {
        summary.error = "the output folder and the source folder must not hold one another";
        return summary;
    }
    OutputFolder output(outputPath.string());
    if (!output.isOpen()) {
        summary.error = "cannot open or create the output folder " + options.output.string();
        return summary;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = options.jobs == 0 ? cores : options.jobs;

    const PublishState previous = readState(output);

    SourceTree tree = walkSourceTree(source, options.title);
    summary.skipped = tree.skipped;

    // [SECTION] Pictures: keep what is unchanged, process the rest in parallel.
    struct Slot {
        const SourcePicture* source = nullptr;
        std::string folder;
        std::optional<PublishedPicture> published;
        std::string problem;
    };
    std::vector<Slot> slots;
    std::vector<size_t> folderOfSlot;
    for (size_t folderIndex = 0; folderIndex < tree.folders.size(); ++folderIndex) {
        for (const SourcePicture& picture : tree.folders[folderIndex].pictures) {
            slots.push_back({&picture, tree.folders[folderIndex].siteFolder, std::nullopt, {}});
            folderOfSlot.push_back(folderIndex);
        }
    }
    // Looking up every recorded file of every picture is most of a rerun's work: it is shared out
    // between the threads, each slot written by one of them only.
    runInParallel(
        slots.size(), jobs,
        [&](size_t index) {
            Slot& slot = slots[index];
            auto found = previous.pictures.find(slot.source->source);
            if (found != previous.pictures.end() &&
                isUnchanged(found->second, *slot.source, slot.folder, output)) {
                slot.published = found->second;
            }
        },
        [](size_t) {});
    std::vector<size_t> toProcess;
    for (size_t index = 0; index < slots.size(); ++index) {
        if (!slots[index].published) {
            toProcess.push_back(index);
        }
    }
    listener.started(toProcess.size(), slots.size());
    if (!toProcess.empty() &&
        !startPictureLibrary(std::min<unsigned>(jobs, static_cast<unsigned>(toProcess.size())))) {
        summary.error = "the picture library cannot start";
        return summary;
    }
    runInParallel(
        toProcess.size(), jobs,
        [&](size_t job) {
            Slot& slot = slots[toProcess[job]];
            PictureTask task;
            task.sourceFile = slot.source->file.string();
            task.picture.source = slot.source->source;
            task.picture.sourceSize = slot.source->size;
            task.picture.sourceModified = slot.source->modified;
            task.picture.folder = slot.folder;
            task.picture.id = slot.source->id;
            task.picture.caption = slot.source->caption;
            auto result = processPicture(task, output);
            if (auto* published = std::get_if<PublishedPicture>(&result)) {
                slot.published = std::move(*published);
            } else {
                slot.problem = std::get<std::string>(result);
            }
        },
        [&](size_t job) {
            const Slot& slot = slots[toProcess[job]];
            listener.pictureDone(slot.source->source, slot.problem);
            if (slot.published) {
                ++summary.processed;
            } else {
                summary.skipped.push_back({slot.source->source, slot.problem});
            }
        });

    PublishState state;
    std::vector<std::vector<const PublishedPicture*>> folderPictures(tree.folders.size());
    for (size_t index = 0; index < slots.size(); ++index) {
        if (slots[index].published) {
            const PublishedPicture& picture = *slots[index].published;
            state.pictures[picture.source] = picture;
            for (const std::string& file : picture.files) {
                state.files[file] = picture.folder;
            }
            folderPictures[folderOfSlot[index]].push_back(&state.pictures[picture.source]);
            ++summary.pictures;
        }
    }

    // [SECTION] Screens and shared pictures: written only when their contents change.
    const SiteLinks links(options.baseUrl);
    auto writeSiteFile = [&](const std::string& path, const std::string& bytes, bool screen,
                             const std::string& recordedIn) {
        state.files[path] = recordedIn;
        const OutputFolder::WriteResult result = output.writeIfChanged(path, bytes);
        if (result == OutputFolder::WriteResult::Failed) {
            summary.skipped.push_back({path, "cannot be written in the output folder"});
        } else if (screen) {
            ++(result == OutputFolder::WriteResult::Written ? summary.screensWritten
                                                            : summary.screensUnchanged);
        }
    };
    writeSiteFile(kBlankFile, makeBlankPicture(1), false, "");
    writeSiteFile(kFolderFile, makeFolderPicture(false), false, "");
    writeSiteFile(kFolderPressedFile, makeFolderPicture(true), false, "");
    writeSiteFile(kCellFile, makeCellPicture(false), false, "");
    writeSiteFile(kCellPressedFile, makeCellPicture(true), false, "");

    // [SECTION] Overviews of big folders: a sheet is made only when what it shows changed.
    std::vector<SheetJob> sheets;
    for (size_t folderIndex = 0; folderIndex < tree.folders.size(); ++folderIndex) {
        for (SheetJob& sheet :
             sheetsOf(folderIndex, tree.folders[folderIndex], folderPictures[folderIndex])) {
            sheets.push_back(std::move(sheet));
        }
    }
    std::vector<size_t> sheetsToMake;
    for (size_t index = 0; index < sheets.size(); ++index) {
        if (!output.isFile(sheets[index].path)) {
            sheetsToMake.push_back(index);
        }
    }
    std::vector<bool> sheetMade(sheets.size(), true);
    if (!sheetsToMake.empty() && startPictureLibrary(jobs)) {
        runInParallel(
            sheetsToMake.size(), jobs,
            [&](size_t job) {
                const SheetJob& sheet = sheets[sheetsToMake[job]];
                const std::string bytes = makeContactSheet(output, sheet.width, sheet.height, sheet.pictures);
                sheetMade[sheetsToMake[job]] = !bytes.empty() && output.write(sheet.path, bytes);
            },
            [](size_t) {});
    }
    std::vector<std::vector<std::string>> folderSheets(tree.folders.size());
    for (size_t index = 0; index < sheets.size(); ++index) {
        const SheetJob& sheet = sheets[index];
        const SourceFolder& folder = tree.folders[sheet.folder];
        std::vector<std::string>& urls = folderSheets[sheet.folder];
        urls.resize(std::max(urls.size(), sheet.block + 1));
        if (sheetMade[index] && !sheet.pictures.empty()) {
            state.files[sheet.path] = folder.siteFolder;
            urls[sheet.block] = links.link(joinSitePath(folder.siteFolder, kFolderScreen), sheet.path);
        } else if (!sheetMade[index]) {
            summary.skipped.push_back({sheet.path, "the overview picture cannot be made"});
        }
    }

    for (size_t folderIndex = 0; folderIndex < tree.folders.size(); ++folderIndex) {
        const SourceFolder& folder = tree.folders[folderIndex];
        const std::string folderScreen = joinSitePath(folder.siteFolder, kFolderScreen);
        FolderScreen screen;
        screen.title = folder.title;
        screen.shared = sharedLinks(folderScreen, links);
        for (size_t child : folder.children) {
            screen.folders.push_back(
                {tree.folders[child].title,
                 links.link(folderScreen, joinSitePath(tree.folders[child].siteFolder, kFolderScreen))});
        }
        const std::vector<const PublishedPicture*>& pictures = folderPictures[folderIndex];
        for (const PublishedPicture* picture : pictures) {
            screen.pictures.push_back(linkedPicture(*picture, folderScreen, links, false));
        }
        screen.sheetUrls = folderSheets[folderIndex];
        const std::string folderDocument = buildFolderDocument(screen);
        writeSiteFile(folderScreen, folderDocument, true, folder.siteFolder);

        auto pictureDocument = [&](size_t index) {
            const PublishedPicture& picture = *pictures[index];
            const std::string screenPath = pictureScreenPath(picture);
            PictureScreen pictureScreen;
            pictureScreen.title =
                folder.title + " - " + std::to_string(index + 1) + " of " + std::to_string(pictures.size());
            pictureScreen.shared = sharedLinks(screenPath, links);
            pictureScreen.picture = linkedPicture(picture, screenPath, links, true);
            pictureScreen.width = picture.width;
            pictureScreen.height = picture.height;
            std::optional<LinkedPicture> previousPicture;
            std::optional<LinkedPicture> nextPicture;
            if (pictures.size() > 1) {
                previousPicture = linkedPicture(*pictures[(index + pictures.size() - 1) % pictures.size()],
                                                screenPath, links, false);
                nextPicture =
                    linkedPicture(*pictures[(index + 1) % pictures.size()], screenPath, links, false);
                pictureScreen.previous = &*previousPicture;
                pictureScreen.next = &*nextPicture;
            }
            pictureScreen.folderUrl = links.link(screenPath, folderScreen);
            return buildPictureDocument(pictureScreen);
        };
        // A rerun that changed nothing of the folder's pictures, their order or the folder's own
        // screen finds the same fingerprint, and its picture screens (one per picture, most of a
        // big tree's documents) are neither built nor read again.
        const std::string fingerprint =
            pictures.empty() ? std::string()
                             : screensFingerprint(folderDocument, pictures, pictureDocument(0));
        const auto recorded = previous.screenFingerprints.find(folder.siteFolder);
        const bool screensStand =
            !fingerprint.empty() && recorded != previous.screenFingerprints.end() &&
            recorded->second == fingerprint &&
            std::all_of(pictures.begin(), pictures.end(), [&](const PublishedPicture* picture) {
                return output.isFile(pictureScreenPath(*picture));
            });
        if (!fingerprint.empty()) {
            state.screenFingerprints[folder.siteFolder] = fingerprint;
        }
        for (size_t index = 0; index < pictures.size(); ++index) {
            const std::string screenPath = pictureScreenPath(*pictures[index]);
            if (screensStand) {
                state.files[screenPath] = folder.siteFolder;
                ++summary.screensUnchanged;
            } else {
                writeSiteFile(screenPath, pictureDocument(index), true, folder.siteFolder);
            }
        }
    }

    // [SECTION] What the last run published and this one does not goes.
    std::set<std::string> stale;
    for (const auto& [file, folder] : previous.files) {
        if (state.files.count(file) == 0) {
            stale.insert(file);
        }
    }
    for (const auto& [name, picture] : previous.pictures) {
        for (const std::string& file : picture.files) {
            if (state.files.count(file) == 0) {
                stale.insert(file);
            }
        }
    }
    for (const std::string& file : stale) {
        if (output.isFile(file) && output.remove(file)) {
            ++summary.removed;
        }
    }
    // Folder states first and the index last, so an index never names a state not yet written.
    // A state file is written only when its text differs from the one this run read.
    const std::map<std::string, std::string> stateFiles = serialiseState(state);
    auto record = [&](const std::string& file, const std::string& text) {
        const auto read = previous.stateDigests.find(file);
        if (read != previous.stateDigests.end() && read->second == textDigest(text) && output.isFile(file)) {
            return true;
        }
        return output.write(file, text);
    };
    bool recorded = true;
    for (const auto& [file, text] : stateFiles) {
        if (file != kStateFile) {
            recorded = record(file, text) && recorded;
        }
    }
    recorded = recorded && record(kStateFile, stateFiles.at(kStateFile));
    if (!recorded) {
        summary.error = "cannot record the run in the output folder";
        return summary;
    }
    for (const std::string& file : previous.stateFiles) {
        if (stateFiles.count(file) == 0) {
            output.remove(file);
        }
    }

    summary.ok = true;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    return summary;
}

}  // namespace velnorzui::publish
