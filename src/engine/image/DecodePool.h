#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Image;

// A few worker threads that decode pictures off the main thread: one fewer than the machine has
// cores, at least one. Two kinds of work:
//
// - `decode`: bytes that arrived over the network. The result comes back on the main thread, from
//   the director's scheduler, in the order the decodes were asked for, whatever order they
//   finish in.
// - `decodeFiles`: files a screen being built needs now. The calling thread waits, decoding
//   alongside the workers, and gets each picture as it is ready. These go before queued `decode`s.
//
// Every decode keeps to the limits of `Image` (largest side, decode budget). The engine object owns
// the pool (`getInstance` is the current engine's), made on first use; the director destroys it
// when it ends, before its scheduler. Destruction
// stops the decodes that are running at their next row and drops what has not been delivered, so
// it never waits long. All member functions are for the main thread.
class DecodePool {
  public:
    // The picture, or null when the bytes did not decode. Lent for the call: retain it to keep it.
    using Decoded = std::function<void(Image* image)>;
    using FileDecoded = std::function<void(std::size_t index, Image* image)>;
    // Asked on a worker just before a queued picture is decoded, so it must be safe to call from
    // any thread (an atomic flag, a copy of a weak pointer). False drops the picture: it is not
    // decoded and its `Decoded` never runs. Empty means always wanted.
    using StillWanted = std::function<bool()>;

    static DecodePool* getInstance();
    // Safe to call when there is none.
    static void destroyInstance();
    // Cores - 1, at least 1.
    static int defaultThreadCount();

    explicit DecodePool(int threadCount);
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    int threadCount() const;

    // Decodes `bytes` on a worker; `done` runs on the main thread in a later scheduler update. A
    // decode still queued or running when the pool goes is dropped and `done` never runs.
    void decode(std::vector<char> bytes, Decoded done, StillWanted stillWanted = {});
    // Like `decode`, for a file (a full path) that the worker reads first: pictures a screen asks
    // for as the view moves, which the main thread must not wait for. A file that cannot be read
    // comes back null. Delivered in order with the `decode`s.
    void decodeFile(std::string fullPath, Decoded done, StillWanted stillWanted = {});

    // Work that is no picture (reading a document file, say) on a worker: `work` runs there and must
    // touch nothing of the main thread's; `done` runs on the main thread afterwards, in order with
    // the `decode`s. Dropped, `done` with it, when the pool goes first.
    void runOffMainThread(std::function<void()> work, std::function<void()> done);

    // Pictures dropped so far because they were no longer wanted when their turn came.
    std::size_t droppedCount() const;

    // Reads and decodes the files (full paths) in parallel and returns when all are done; `each`
    // runs on the calling thread once per file, with its index in `fullPaths`, in the order they
    // finish. A file that cannot be read or decoded comes with a null image.
    void decodeFiles(const std::vector<std::string>& fullPaths, const FileDecoded& each);

    // Blocks until every `decode` asked for so far has its result waiting for the main thread.
    // For tests, which then step frames to have the results delivered.
    void waitUntilDecoded();

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
