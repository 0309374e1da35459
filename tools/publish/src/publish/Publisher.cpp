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
#include <set>
#include <system_error>
#include <thread>

#include "publish/BuildIdentity.h"
#include "publish/ContactSheet.h"
#include "publish/FolderGrid.h"
#include "publish/OutputFolder.h"
#include "publish/PictureProcessor.h"
#include "publish/PictureSizes.h"
#include "publish/PublishState.h"
#include "publish/RerunChecks.h"
#include "publish/SettledTimes.h"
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
        mix(fingerprints[block], picture.thumbnail.path + " " + std::to_string(picture.sourceFacts.size) +
                                     " " + std::to_string(picture.sourceFacts.modified) + " " +
                                     std::to_string(left) + " " + std::to_string(top) + " " +
                                     std::to_string(width) + "x" + std::to_string(height));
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

// What a run makes of one source folder before publishing it: whether it stands as the last run
// left it (its state is then not read beyond its first line, nor its outputs looked at), else what
// the last run recorded of it.
struct FolderPlan {
    std::string context;
    bool stands = false;
    size_t standingPictures = 0;
    std::optional<FolderState> previous;
    std::string previousText;
    std::set<std::string> standingOutputs;
    std::map<std::string, size_t> previousPictures;  // source path to index in previous->pictures

    const PublishedPicture* previousPicture(const std::string& source) const {
        const auto found = previousPictures.find(source);
        return found == previousPictures.end() ? nullptr : &previous->pictures[found->second];
    }
};

FolderPlan planFolder(const OutputFolder& output, const StateIndex& index, const SourceTree& tree,
                      size_t folder, const std::string& context) {
    FolderPlan plan;
    plan.context = context;
    const std::string& siteFolder = tree.folders[folder].siteFolder;
    if (index.stateFiles.count(siteFolder) == 0) {
        return plan;
    }
    const std::optional<FolderSummary> summary = readFolderSummary(output, siteFolder);
    if (summary && summary->complete && !context.empty() && summary->context == context &&
        summary->listing == hexOf(tree.folders[folder].listing) &&
        standingOutputs(output, summary->outputs).size() == summary->outputs.size()) {
        plan.stands = true;
        plan.standingPictures = summary->pictures;
        return plan;
    }
    plan.previous = readFolderState(output, siteFolder, &plan.previousText);
    if (plan.previous) {
        // A run that failed to write some file still recorded it (so that it is not taken for
        // another's): its output folders vouch for nothing.
        if (plan.previous->summary.complete) {
            plan.standingOutputs = standingOutputs(output, plan.previous->summary.outputs);
        }
        for (size_t at = 0; at < plan.previous->pictures.size(); ++at) {
            plan.previousPictures[plan.previous->pictures[at].source] = at;
        }
    }
    return plan;
}

// Whether the last run's record of a picture still stands: the same file in the same place of the
// site, and every file it wrote still there. A file whose size and modification time are as
// recorded but that is another file now, or was changed since (copied, its time restored), stands
// when its bytes digest as recorded; its `facts`, settled by `now`, are then the ones to record.
bool recordStands(const PublishedPicture& previous, const SourcePicture& source, const std::string& folder,
                  const FolderPlan& plan, const OutputFolder& output, const FileFacts& facts,
                  std::int64_t now) {
    if (previous.folder != folder || previous.id != source.id || previous.caption != source.caption ||
        previous.sourceFacts.size != facts.size || previous.sourceFacts.modified != facts.modified) {
        return false;
    }
    if (previous.sourceFacts != facts) {
        if (!isSettled(std::max(facts.modified, facts.changed), now)) {
            return false;
        }
        const std::optional<std::uint64_t> digest = fileDigest(source.file);
        if (!digest || *digest != previous.sourceDigest) {
            return false;
        }
    }
    return std::all_of(previous.files.begin(), previous.files.end(), [&](const std::string& file) {
        const size_t slash = file.rfind('/');
        const std::string folderOfFile = slash == std::string::npos ? std::string() : file.substr(0, slash);
        return plan.standingOutputs.count(folderOfFile) != 0 || output.isFile(file);
    });
}

// A time no file has: the record of a picture that kept changing while the run waited for it
// never matches the file again, so the next run reads it once more.
constexpr std::int64_t kUnsettledTime = INT64_MIN;

}  // namespace

PublishSummary publishSite(const PublishOptions& options, PublishListener& listener) {
    const auto startedAt = std::chrono::steady_clock::now();
    const std::int64_t runStart = wallClockNow();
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
    // Made before any output folder's facts are recorded, so that making it changes none of them.
    output.makeFolders(kFolderStates);

    const StateIndex stateIndex = readIndex(output);
    const SourceTree tree = walkSourceTree(source, options.title, jobs);
    summary.skipped = tree.skipped;
    const size_t folderCount = tree.folders.size();

    // [SECTION] Folders that stand as the last run left them are neither read nor looked at again.
    const std::string build = buildIdentity();
    std::vector<FolderPlan> plans(folderCount);
    runInParallel(
        folderCount, jobs,
        [&](size_t folder) {
            plans[folder] = planFolder(output, stateIndex, tree, folder,
                                       folderContext(build, options.baseUrl, tree, folder));
        },
        [](size_t) {});
    size_t totalPictures = 0;
    for (const FolderPlan& plan : plans) {
        totalPictures += plan.standingPictures;
    }

    // [SECTION] Pictures of the other folders: keep what is unchanged, process the rest in parallel.
    struct Slot {
        const SourcePicture* source = nullptr;
        size_t folder = 0;
        FileFacts facts;
        std::optional<PublishedPicture> published;
        std::string problem;
    };
    std::vector<Slot> slots;
    for (size_t folder = 0; folder < folderCount; ++folder) {
        if (!plans[folder].stands) {
            for (const SourcePicture& picture : tree.folders[folder].pictures) {
                slots.push_back({&picture, folder, picture.facts, std::nullopt, {}});
            }
        }
    }
    totalPictures += slots.size();
    // Takes the last run's record of the slot's picture when it still stands at `now`.
    auto keepStandingRecord = [&](Slot& slot, std::int64_t now) {
        const FolderPlan& plan = plans[slot.folder];
        const PublishedPicture* previous = plan.previousPicture(slot.source->source);
        if (previous == nullptr ||
            !recordStands(*previous, *slot.source, tree.folders[slot.folder].siteFolder, plan, output,
                          slot.facts, now)) {
            return false;
        }
        slot.published = *previous;
        slot.published->sourceFacts = slot.facts;
        return true;
    };
    runInParallel(
        slots.size(), jobs, [&](size_t index) { keepStandingRecord(slots[index], runStart); }, [](size_t) {});
    std::vector<size_t> toProcess;
    for (size_t index = 0; index < slots.size(); ++index) {
        if (!slots[index].published) {
            toProcess.push_back(index);
        }
    }
    // A picture is read only once its times have settled, so that a change after the reading
    // always shows in its facts.
    std::vector<std::int64_t> unsettled;
    for (size_t index : toProcess) {
        const FileFacts& facts = slots[index].facts;
        if (!isSettled(std::max(facts.modified, facts.changed), runStart)) {
            unsettled.push_back(std::max(facts.modified, facts.changed));
        }
    }
    if (!unsettled.empty()) {
        const std::int64_t settledAt = waitUntilSettled(unsettled, 3000000000);
        std::vector<size_t> stillToProcess;
        for (size_t index : toProcess) {
            Slot& slot = slots[index];
            readFileFacts(slot.source->file, slot.facts);
            // A file that is another one now with the same bytes (just copied) is told by its
            // digest once it has settled.
            if (keepStandingRecord(slot, settledAt)) {
                continue;
            }
            if (!isSettled(std::max(slot.facts.modified, slot.facts.changed), settledAt)) {
                slot.facts.modified = kUnsettledTime;
            }
            stillToProcess.push_back(index);
        }
        toProcess = std::move(stillToProcess);
    }
    listener.started(toProcess.size(), totalPictures);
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
            task.picture.sourceFacts = slot.facts;
            task.picture.folder = tree.folders[slot.folder].siteFolder;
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

    // The new state of every folder that does not stand; complete until something of it fails.
    std::vector<FolderState> states(folderCount);
    for (size_t folder = 0; folder < folderCount; ++folder) {
        states[folder].summary.folder = tree.folders[folder].siteFolder;
        states[folder].summary.complete = true;
    }
    for (Slot& slot : slots) {
        if (slot.published) {
            states[slot.folder].pictures.push_back(std::move(*slot.published));
            ++summary.pictures;
        } else {
            states[slot.folder].summary.complete = false;
        }
    }
    std::vector<std::vector<const PublishedPicture*>> folderPictures(folderCount);
    for (size_t folder = 0; folder < folderCount; ++folder) {
        for (const PublishedPicture& picture : states[folder].pictures) {
            folderPictures[folder].push_back(&picture);
        }
        if (plans[folder].stands) {
            ++summary.foldersStanding;
            summary.pictures += plans[folder].standingPictures;
            summary.screensUnchanged += 1 + plans[folder].standingPictures;
        }
    }

    // [SECTION] Screens and shared pictures: written only when their contents change.
    const SiteLinks links(options.baseUrl);
    auto writeSiteFile = [&](const std::string& path, const std::string& bytes, bool screen, size_t folder) {
        if (!plans[folder].stands) {
            states[folder].files.push_back(path);
        }
        const OutputFolder::WriteResult result = output.writeIfChanged(path, bytes);
        if (result == OutputFolder::WriteResult::Failed) {
            summary.skipped.push_back({path, "cannot be written in the output folder"});
            states[folder].summary.complete = false;
        } else if (screen) {
            ++(result == OutputFolder::WriteResult::Written ? summary.screensWritten
                                                            : summary.screensUnchanged);
        }
    };
    writeSiteFile(kBlankFile, makeBlankPicture(1), false, 0);
    writeSiteFile(kFolderFile, makeFolderPicture(false), false, 0);
    writeSiteFile(kFolderPressedFile, makeFolderPicture(true), false, 0);
    writeSiteFile(kCellFile, makeCellPicture(false), false, 0);
    writeSiteFile(kCellPressedFile, makeCellPicture(true), false, 0);

    // [SECTION] Overviews of big folders: a sheet is made only when what it shows changed.
    std::vector<SheetJob> sheets;
    for (size_t folder = 0; folder < folderCount; ++folder) {
        if (!plans[folder].stands) {
            for (SheetJob& sheet : sheetsOf(folder, tree.folders[folder], folderPictures[folder])) {
                sheets.push_back(std::move(sheet));
            }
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
    std::vector<std::vector<std::string>> folderSheets(folderCount);
    for (size_t index = 0; index < sheets.size(); ++index) {
        const SheetJob& sheet = sheets[index];
        const SourceFolder& folder = tree.folders[sheet.folder];
        std::vector<std::string>& urls = folderSheets[sheet.folder];
        urls.resize(std::max(urls.size(), sheet.block + 1));
        if (sheetMade[index] && !sheet.pictures.empty()) {
            states[sheet.folder].files.push_back(sheet.path);
            urls[sheet.block] = links.link(joinSitePath(folder.siteFolder, kFolderScreen), sheet.path);
        } else if (!sheetMade[index]) {
            summary.skipped.push_back({sheet.path, "the overview picture cannot be made"});
            states[sheet.folder].summary.complete = false;
        }
    }

    for (size_t folderIndex = 0; folderIndex < folderCount; ++folderIndex) {
        if (plans[folderIndex].stands) {
            continue;
        }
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
        writeSiteFile(folderScreen, folderDocument, true, folderIndex);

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
        const FolderPlan& plan = plans[folderIndex];
        const bool screensStand =
            !fingerprint.empty() && plan.previous && plan.previous->summary.screens == fingerprint &&
            std::all_of(pictures.begin(), pictures.end(), [&](const PublishedPicture* picture) {
                const std::string screenPath = pictureScreenPath(*picture);
                return plan.standingOutputs.count(joinSitePath(folder.siteFolder, "screens")) != 0 ||
                       output.isFile(screenPath);
            });
        states[folderIndex].summary.screens = fingerprint;
        for (size_t index = 0; index < pictures.size(); ++index) {
            const std::string screenPath = pictureScreenPath(*pictures[index]);
            if (screensStand) {
                states[folderIndex].files.push_back(screenPath);
                ++summary.screensUnchanged;
            } else {
                writeSiteFile(screenPath, pictureDocument(index), true, folderIndex);
            }
        }
    }

    // [SECTION] What the last run published and this one does not goes.
    std::set<std::string> published;
    auto everyFile = [](const FolderState& state, auto each) {
        for (const PublishedPicture& picture : state.pictures) {
            for (const std::string& file : picture.files) {
                each(file);
            }
        }
        for (const std::string& file : state.files) {
            each(file);
        }
    };
    for (size_t folder = 0; folder < folderCount; ++folder) {
        if (!plans[folder].stands) {
            everyFile(states[folder], [&](const std::string& file) { published.insert(file); });
        }
    }
    std::set<std::string> stale;
    auto staleUnlessPublished = [&](const std::string& file) {
        if (published.count(file) == 0) {
            stale.insert(file);
        }
    };
    std::set<std::string> siteFolders;
    for (size_t folder = 0; folder < folderCount; ++folder) {
        siteFolders.insert(tree.folders[folder].siteFolder);
        if (plans[folder].previous) {
            everyFile(*plans[folder].previous, staleUnlessPublished);
        }
    }
    for (const auto& [siteFolder, file] : stateIndex.stateFiles) {
        if (siteFolders.count(siteFolder) == 0) {
            if (const std::optional<FolderState> gone = readFolderState(output, siteFolder)) {
                everyFile(*gone, staleUnlessPublished);
            }
        }
    }
    for (const std::string& file : stale) {
        if (output.isFile(file) && output.remove(file)) {
            ++summary.removed;
        }
    }

    // [SECTION] The record of the run. Output folders are recorded as they are now, every write and
    // removal done; folder states first and the index last, so an index never names a state not
    // yet written. A state file is written only when its text differs from the one this run read.
    std::set<std::string> recordedFolders;
    for (size_t folder = 0; folder < folderCount; ++folder) {
        if (!plans[folder].stands) {
            std::vector<std::string> files;
            everyFile(states[folder], [&](const std::string& file) { files.push_back(file); });
            for (const std::string& holder : foldersHolding(files)) {
                recordedFolders.insert(holder);
            }
        }
    }
    const std::map<std::string, FileFacts> folderFacts = settledFolderFacts(output, recordedFolders);
    bool recorded = true;
    for (size_t folder = 0; folder < folderCount; ++folder) {
        if (plans[folder].stands) {
            continue;
        }
        FolderState& state = states[folder];
        state.summary.listing = hexOf(tree.folders[folder].listing);
        state.summary.context = plans[folder].context;
        state.summary.pictures = state.pictures.size();
        std::vector<std::string> files;
        everyFile(state, [&](const std::string& file) { files.push_back(file); });
        for (const std::string& holder : foldersHolding(files)) {
            const auto facts = folderFacts.find(holder);
            if (facts != folderFacts.end()) {
                state.summary.outputs.push_back({holder, facts->second});
            }
        }
        const std::string text = serialiseFolderState(state);
        if (text != plans[folder].previousText) {
            recorded = output.write(folderStateFile(state.summary.folder), text) && recorded;
        }
    }
    const std::string indexText = serialiseIndex(siteFolders);
    if (recorded && (!stateIndex.text || *stateIndex.text != indexText)) {
        recorded = output.write(kStateFile, indexText);
    }
    if (!recorded) {
        summary.error = "cannot record the run in the output folder";
        return summary;
    }
    for (const auto& [siteFolder, file] : stateIndex.stateFiles) {
        if (siteFolders.count(siteFolder) == 0) {
            output.remove(file);
        }
    }

    summary.ok = true;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    return summary;
}

}  // namespace velnorzui::publish
