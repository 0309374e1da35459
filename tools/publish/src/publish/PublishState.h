#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "publish/PublishedPicture.h"

namespace velnorzui::publish {

// What the previous run published into an output folder, kept in the folder itself
// (kStateFile) so the next run reprocesses only pictures whose file changed, and removes what it no
// longer publishes. Only files listed here are ever removed: anything else in the output folder is
// left alone.
struct PublishState {
    // By the picture's source path.
    std::map<std::string, PublishedPicture> pictures;
    // Every file the run wrote (pictures' files, screens, shared pictures), site paths.
    std::set<std::string> files;
};

inline constexpr const char* kStateFile = ".velnorzui-publish/state.json";

std::string serialiseState(const PublishState& state);
// Nothing when the text is not a state this program wrote (then everything is published afresh).
std::optional<PublishState> parseState(const std::string& text);

}  // namespace velnorzui::publish
