/*
 * Recognises PNG and JPEG data by its first bytes, then follows the lengths stored in the data
 * from one segment or chunk to the next until the end mark is found. Nothing is decoded and
 * checksums are not compared. pictureFormatOf has to come first, because the walks behind
 * isComplete step over the signature without looking at it.
 */
#include "publish/PictureFileCheck.h"

#include <cstdint>
#include <cstring>

namespace velnorzui::publish {

namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The cast matters where char is signed: 0xFF would otherwise read as -1 and match no marker. The
// index is not checked, so callers test the size first.
unsigned byteAt(const std::string& bytes, size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

std::uint32_t bigEndian32(const std::string& bytes, size_t at) {
    return (static_cast<std::uint32_t>(byteAt(bytes, at)) << 24) | (byteAt(bytes, at + 1) << 16) |
           (byteAt(bytes, at + 2) << 8) | byteAt(bytes, at + 3);
}

// Markers without a length field: start and end of image, restarts, and the reserved TEM.
bool isStandalone(unsigned marker) {
    return marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

bool jpegReachesItsEnd(const std::string& bytes) {
    size_t at = 2;  // past the start-of-image marker
    while (at + 1 < bytes.size()) {
        if (byteAt(bytes, at) != 0xFF) {
            return false;
        }
        const unsigned marker = byteAt(bytes, at + 1);
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            return true;
        }
        if (isStandalone(marker)) {
            at += 2;
            continue;
        }
        if (at + 3 >= bytes.size()) {
            return false;
        }
        // The length counts its own two bytes but not the marker's, so anything below 2 is
        // invalid. A segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
        const size_t length = (byteAt(bytes, at + 2) << 8) | byteAt(bytes, at + 3);
        if (length < 2) {
            return false;
        }
        at += 2 + length;
        if (marker != 0xDA) {
            continue;
        }
        // Entropy-coded data follows a start of scan: 0xFF in it is followed by a stuffed zero or
        // a restart marker; anything else is the next marker.
        while (at + 1 < bytes.size()) {
            if (byteAt(bytes, at) == 0xFF) {
                const unsigned next = byteAt(bytes, at + 1);
                // Leaves `at` on the 0xFF, where the outer loop expects a marker.
                if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) {
                    break;
                }
                // After a doubled 0xFF only one byte is skipped, since the second may itself begin
                // a marker.
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            ++at;
        }
    }
    return false;
}

bool pngReachesItsEnd(const std::string& bytes) {
    size_t at = sizeof kPngSignature;
    // A chunk takes 12 bytes besides its data: length, type and checksum, four each. One at 8 with
    // 13 data bytes ends at 8 + 12 + 13 = 33.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = bigEndian32(bytes, at);
        // Checked before the addition, which could wrap around where size_t has 32 bits.
        if (length > bytes.size()) {
            return false;
        }
        const bool end = bytes.compare(at + 4, 4, "IEND") == 0;
        at += 12 + static_cast<size_t>(length);
        if (at > bytes.size()) {
            return false;
        }
        // Accepted only after the bounds check above, so an IEND chunk that is cut short does not
        // count.
        if (end) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<PictureFormat> pictureFormatOf(const std::string& bytes) {
    // The third byte begins the marker after the start of image, where jpegReachesItsEnd starts
    // its walk.
    if (bytes.size() >= 3 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8 &&
        byteAt(bytes, 2) == 0xFF) {
        return PictureFormat::Jpeg;
    }
    if (bytes.size() >= sizeof kPngSignature &&
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
        return PictureFormat::Png;
    }
    return std::nullopt;
}

bool isComplete(const std::string& bytes, PictureFormat format) {
    return format == PictureFormat::Jpeg ? jpegReachesItsEnd(bytes) : pngReachesItsEnd(bytes);
}

}  // namespace velnorzui::publish
