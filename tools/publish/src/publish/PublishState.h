#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "publish/Digest.h"
#include "publish/FileFacts.h"
#include "publish/OutputFolder.h"
#include "publish/PublishedPicture.h"

namespace velnorzui::publish {

// What the previous run published into an output folder, kept in the folder itself so the next run
// reprocesses only pictures whose file changed, and removes what it no longer publishes. Only files
// listed here are ever removed: anything else in the output folder is left alone.
//
// The state is an index (kStateFile) of one state file per site folder. A folder's file starts
// with a line that sums the folder up (FolderSummary), so that a rerun tells from that line alone
// whether the folder stands as it was, and reads the rest (its pictures and files) only for the
// folders that changed; a run that changes one picture rewrites the state of its folder only.

inline constexpr const char* kStateFile = ".velnorzui-publish/state.json";
inline constexpr const char* kFolderStates = ".velnorzui-publish/folders";

// An output folder that holds files of a site folder, with its facts as the run that recorded it
// left it: while they stand, no entry of it was added, removed or replaced.
struct RecordedFolder {
    std::string path;  // in the output folder; "" is the output folder itself
    FileFacts facts;
};

// A site folder's state as a whole.
struct FolderSummary {
    std::string folder;   // the site folder
    std::string listing;  // the source folder's listing digest
    std::string context;  // a digest of what else the folder's screens are made of (see Publisher)
    std::string screens;  // a digest of what its picture screens are made of (see Publisher)
    size_t pictures = 0;
    // False when something of the folder could not be published (a picture, a screen, a sheet):
    // such a folder is looked at again by every run.
    bool complete = false;
    std::vector<RecordedFolder> outputs;
    std::uint64_t detailsDigest = 0;  // of the rest of the file, which must match it to be read
};

// One site folder's whole state.
struct FolderState {
    FolderSummary summary;
    std::vector<PublishedPicture> pictures;
    // Every file the run wrote for the folder besides its pictures' own (screens, sheets, and for
    // the top folder the shared pictures), site paths.
    std::vector<std::string> files;
};

// The state files of an output folder, by site folder, from kStateFile; empty when the index is
// missing, damaged or foreign. `text` is the index as read.
struct StateIndex {
    std::map<std::string, std::string> stateFiles;
    std::optional<std::string> text;
};

// The state file of a site folder: a hash of the folder's path, which the file itself repeats (so a
// mix-up is caught on reading, and only costs that folder's state).
std::string folderStateFile(const std::string& siteFolder);

std::string serialiseIndex(const std::set<std::string>& siteFolders);
StateIndex readIndex(const OutputFolder& output);

// The folder's state file; `state.summary.detailsDigest` is filled in here.
std::string serialiseFolderState(const FolderState& state);
// The first line of the folder's state file alone, or nothing when it is missing, damaged or of
// another folder.
std::optional<FolderSummary> readFolderSummary(const OutputFolder& output, const std::string& siteFolder);
// The whole state of the folder, or nothing when its file is missing, damaged (its details do not
// match the summary's digest of them) or of another folder. Input of any nesting depth is read
// without recursion. `text`, when given, receives the file as read.
std::optional<FolderState> readFolderState(const OutputFolder& output, const std::string& siteFolder,
                                           std::string* text = nullptr);

}  // namespace velnorzui::publish
