#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "publish/OutputFolder.h"
#include "publish/PublishState.h"
#include "publish/SourceTree.h"

namespace velnorzui::publish {

// The checks by which a rerun trusts what the last run recorded instead of looking again: each is
// a comparison of file system facts that any change would alter (see SettledTimes).

// A digest of what a folder's screens are made of besides its pictures: the build that writes
// them, the links' base, the folder's place, title and source, and its sub-folders' titles and
// places, and the folder's listing. Empty when the running build has no identity (nothing can
// then be trusted to stand).
std::string folderContext(const std::string& build, const std::string& baseUrl, const SourceTree& tree,
                          size_t folder);

// The recorded output folders whose facts are still as recorded: no file in them went or came.
std::set<std::string> standingOutputs(const OutputFolder& output,
                                      const std::vector<RecordedFolder>& recorded);

// The output folders that hold `files` (site paths), "" for the output folder itself.
std::set<std::string> foldersHolding(const std::vector<std::string>& files);

// The facts of every folder in `folders` once they have settled (the call waits for that), each
// left out when it cannot be looked at or changes while it settles.
std::map<std::string, FileFacts> settledFolderFacts(const OutputFolder& output,
                                                    const std::set<std::string>& folders);

// A digest of the file's bytes (as PublishedPicture::sourceDigest), or nothing when it cannot be read.
std::optional<std::uint64_t> fileDigest(const std::filesystem::path& file);

}  // namespace velnorzui::publish
