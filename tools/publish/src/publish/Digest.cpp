/*
 * Computes a running 64-bit text digest and writes such values as fixed-width hexadecimal.
 */
#include "publish/Digest.h"

namespace velnorzui::publish {

std::uint64_t textDigest(std::string_view text, std::uint64_t from) {
    std::uint64_t hash = from;
    for (char c : text) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

std::string hexOf(std::uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // Starts at the top four bits and keeps leading zeros.
    for (int shift = 60; shift >= 0; shift -= 4) {
        text += kHex[(value >> shift) & 0x0F];
    }
    return text;
}

}  // namespace velnorzui::publish
