#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace velnorzui::publish {

// Names in a published site come from names in the source tree, which anyone may have chosen: an
// output name is always made here, from letters and digits (of any script), '-' and '_' only, so
// it can never climb out of the output folder or hide itself; links percent-encode what is not
// ASCII.

// Output names are cut to this many bytes, so that with a number, a suffix and an extension
// behind them they stay within the file system's 255-byte limit for a name.
constexpr size_t kLongestOutputName = 160;

// "ceiling-cat_is watching" -> "Ceiling cat is watching", "été" -> "Été"; bytes that are not
// UTF-8 become U+FFFD.
std::string captionFromStem(const std::string& stem);

// "My cat (2)" -> "My-cat-2-", "Café coffee" -> "Café-coffee": letters and digits of any script
// (with their marks), '-' and '_' are kept, anything else becomes '-' (a byte that is not UTF-8
// too); cut to kLongestOutputName bytes; an empty result is "picture".
std::string urlSafeStem(const std::string& stem);

// Whether a name read from the source tree is one the publisher takes at all: not empty, not
// hidden (a leading '.'), and without "..", a slash, a backslash or a control character.
bool isAcceptableSourceName(const std::string& name);

// Hands out output names unique within one folder of the site. Names given as reserved are never
// handed out (the folder's own files and sub-folders such as "thumbnails" live beside them).
class UniqueNames {
  public:
    UniqueNames() = default;
    explicit UniqueNames(std::set<std::string> reserved) : _used(std::move(reserved)) {}

    // urlSafeStem(stem), or it with "-2", "-3", ... behind it when that is taken.
    std::string claim(const std::string& stem);

  private:
    std::set<std::string> _used;
};

}  // namespace velnorzui::publish
