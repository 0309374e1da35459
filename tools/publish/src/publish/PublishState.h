#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "publish/OutputFolder.h"
#include "publish/PublishedPicture.h"

namespace velnorzui::publish {

// What the previous run published into an output folder, kept in the folder itself
// (kStateFile) so the next run reprocesses only pictures whose file changed, and removes what it no
// longer publishes. Only files listed here are ever removed: anything else in the output folder is
// left alone.
//
// The state is kept as one file per site folder (its pictures and the files written for it) and an
// index of those files, so a run that changes one picture rewrites the state of its folder only.
struct PublishState {
    // By the picture's source path.
    std::map<std::string, PublishedPicture> pictures;
    // Every file the run wrote (pictures' files, screens, shared pictures), site paths, each with
    // the site folder whose state records it ("" for the top folder and the shared pictures).
    std::map<std::string, std::string> files;
    // The state files this state was read from (kStateFile aside), paths in the output folder.
    std::set<std::string> stateFiles;
    // A digest of each state file as it was read (kStateFile too), so that a run writes again only
    // the files whose text changed without reading them a second time.
    std::map<std::string, std::uint64_t> stateDigests;
    // By site folder: a digest of everything its screens are made of (see Publisher), so that a
    // folder whose pictures and neighbours are as they were keeps its screens without building them.
    std::map<std::string, std::string> screenFingerprints;
};

// A 64-bit digest of `text` (FNV-1a): a change detector between runs, not a guard against an
// adversary.
std::uint64_t textDigest(std::string_view text);

inline constexpr const char* kStateFile = ".velnorzui-publish/state.json";

// Every state file of the state, by its path in the output folder: kStateFile (the index) and one
// per site folder that holds pictures or files.
std::map<std::string, std::string> serialiseState(const PublishState& state);

// The state the files under `output` describe. A damaged or foreign index gives an empty state
// (everything is published afresh); a damaged folder state leaves out that folder alone. Input of
// any nesting depth is read without recursion.
PublishState readState(const OutputFolder& output);

}  // namespace velnorzui::publish
