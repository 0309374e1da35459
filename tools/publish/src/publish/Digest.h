#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velnorzui::publish {

inline constexpr std::uint64_t kDigestStart = 14695981039346656037ULL;

// A 64-bit digest of `text` (FNV-1a), continued from `from` so that pieces can be digested one
// after another: a change detector between runs, not a guard against an adversary.
std::uint64_t textDigest(std::string_view text, std::uint64_t from = kDigestStart);

// Sixteen lowercase hexadecimal digits.
std::string hexOf(std::uint64_t value);

}  // namespace velnorzui::publish
