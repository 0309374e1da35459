#pragma once

#include <string>

namespace velnorzui::publish {

// The build identity the linker stamped into the running program (hexadecimal), or empty when it
// has none. Documents written by another build may differ from this one's, so a folder is trusted
// to stand only when the build that published it is the one running.
std::string buildIdentity();

}  // namespace velnorzui::publish
