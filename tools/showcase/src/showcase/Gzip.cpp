/*
 * Compresses a whole byte string with one zlib call, using an output buffer sized up front so that
 * no refill loop is needed.
 */
#include "showcase/Gzip.h"

#include <zlib.h>

namespace velnorzui::showcase {

std::string gzipped(std::string_view bytes) {
    // A window of 15 bits plus 16 asks zlib for the gzip wrapper instead of its own.
    constexpr int kGzipWindowBits = 15 + 16;
    constexpr int kMemoryLevel = 8;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // The bound depends on the stream's settings, so it is asked for after the initialisation; it
    // covers the worst case, and the unused tail is cut off below.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

}  // namespace velnorzui::showcase
