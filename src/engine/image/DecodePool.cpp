#include "engine/image/DecodePool.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"

// [SECTION] Shared state: finished decodes on their way to the main thread
// [SECTION] Workers
// [SECTION] Main thread: asking, waiting, shutting down

namespace engine {

namespace {

// ---------------------------------------------------------------------------------------------------
// [SECTION] Shared state: finished decodes on their way to the main thread
// ---------------------------------------------------------------------------------------------------

// Network decodes by sequence number: the results the workers finished, and the callbacks that
// wait for them. Shared with the functions the workers queue on the scheduler, so such a function
// finds out that the pool is gone: the pool clears `open` when it is destroyed. The callbacks are
// only ever called, moved or destroyed on the main thread.
// A finished network decode: the picture (null when the bytes did not decode), or none at all
// because nobody wanted it any more.
struct Finished {
    Image* image = nullptr;
    bool dropped = false;
};

struct Deliveries {
    std::mutex mutex;
    bool open = true;
    std::map<std::uint64_t, Finished> finished;
    std::map<std::uint64_t, DecodePool::Decoded> waiting;
    std::uint64_t nextToDeliver = 0;
};

// The pictures of one `decodeFiles` call, handed to the waiting thread as they are ready.
struct FileBatch {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<std::size_t, Image*>> finished;
};

// One picture to decode: bytes from the network (with the sequence number its result is delivered
// by), or a file of a batch.
struct Job {
    int maxSide = kMaxImageSide;
    std::uint64_t sequence = 0;
    std::vector<char> bytes;
    Scheduler* scheduler = nullptr;
    std::shared_ptr<FileBatch> batch;
    std::size_t index = 0;
    std::string path;
    DecodePool::StillWanted stillWanted;
    std::function<void()> work;
};

Image* decodeToImage(const std::uint8_t* data, std::size_t length, int maxSide,
                     const std::atomic<bool>& cancel) {
    auto* image = new Image();
    DecodeOptions options;
    options.maxSide = maxSide;
    options.cancel = &cancel;
    if (!image->initWithImageData(data, length, options)) {
        image->release();
        return nullptr;
    }
    return image;
}

// Hands every result that is next in sequence to its callback. Main thread.
void deliverFinished(const std::shared_ptr<Deliveries>& deliveries) {
    while (true) {
        Image* image = nullptr;
        bool dropped = false;
        DecodePool::Decoded done;
        {
            std::lock_guard<std::mutex> lock(deliveries->mutex);
            if (!deliveries->open) {
                return;
            }
            const auto result = deliveries->finished.find(deliveries->nextToDeliver);
            if (result == deliveries->finished.end()) {
                return;
            }
            image = result->second.image;
            dropped = result->second.dropped;
            deliveries->finished.erase(result);
            const auto callback = deliveries->waiting.find(deliveries->nextToDeliver);
            if (callback != deliveries->waiting.end()) {
                done = std::move(callback->second);
                deliveries->waiting.erase(callback);
            }
            ++deliveries->nextToDeliver;
        }
        // Outside the lock: the callback may ask for more decodes.
        if (done && !dropped) {
            done(image);
        }
        if (image != nullptr) {
            image->release();
        }
    }
}

}  // namespace

struct DecodePool::Impl {
    std::vector<std::thread> workers;
    std::shared_ptr<Deliveries> deliveries = std::make_shared<Deliveries>();
    // Read by the decoders between rows: set once, when the pool goes.
    std::atomic<bool> stopping{false};

    // Guarded by `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    std::condition_variable networkIdle;
    std::deque<Job> fileJobs;
    std::deque<Job> networkJobs;
    std::size_t networkUnfinished = 0;
    std::atomic<std::size_t> dropped{0};

    // Main thread only.
    std::uint64_t nextSequence = 0;

    void workerLoop();
    void run(Job& job);
    void queueDecode(Job job, DecodePool::Decoded done);
    bool takeFileJob(const FileBatch* batch, Job& job);
    void stop();
};

// ---------------------------------------------------------------------------------------------------
// [SECTION] Workers
// ---------------------------------------------------------------------------------------------------

void DecodePool::Impl::workerLoop() {
    while (true) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock,
                         [this] { return stopping.load() || !fileJobs.empty() || !networkJobs.empty(); });
            if (stopping.load()) {
                return;
            }
            std::deque<Job>& queue = !fileJobs.empty() ? fileJobs : networkJobs;
            job = std::move(queue.front());
            queue.pop_front();
        }
        run(job);
    }
}

void DecodePool::Impl::run(Job& job) {
    if (job.batch != nullptr) {
        const std::vector<std::uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(job.path);
        Image* image = decodeToImage(bytes.data(), bytes.size(), job.maxSide, stopping);
        {
            std::lock_guard<std::mutex> lock(job.batch->mutex);
            job.batch->finished.emplace_back(job.index, image);
        }
        job.batch->changed.notify_all();
        return;
    }

    Image* image = nullptr;
    const bool wanted = !job.stillWanted || job.stillWanted();
    job.stillWanted = nullptr;
    if (!wanted) {
        ++dropped;
    } else if (job.work) {
        job.work();
        job.work = nullptr;
    } else if (!job.path.empty()) {
        const std::vector<std::uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(job.path);
        image = bytes.empty() ? nullptr : decodeToImage(bytes.data(), bytes.size(), job.maxSide, stopping);
    } else {
        image = decodeToImage(reinterpret_cast<const std::uint8_t*>(job.bytes.data()), job.bytes.size(),
                              job.maxSide, stopping);
    }
    job.bytes = {};
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        if (deliveries->open) {
            deliveries->finished.emplace(job.sequence, Finished{image, !wanted});
            image = nullptr;
        }
    }
    if (image != nullptr) {
        image->release();
    }
    // One function per result; a function that finds its result delivered by an earlier one, or the
    // pool gone, does nothing. The pool goes before the scheduler, and joins this thread first.
    std::shared_ptr<Deliveries> shared = deliveries;
    job.scheduler->performFunctionInMainThread([shared] { deliverFinished(shared); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        --networkUnfinished;
    }
    networkIdle.notify_all();
}

bool DecodePool::Impl::takeFileJob(const FileBatch* batch, Job& job) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = std::find_if(fileJobs.begin(), fileJobs.end(),
                                    [batch](const Job& queued) { return queued.batch.get() == batch; });
    if (found == fileJobs.end()) {
        return false;
    }
    job = std::move(*found);
    fileJobs.erase(found);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Main thread: asking, waiting, shutting down
// ---------------------------------------------------------------------------------------------------

void DecodePool::Impl::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::map<std::uint64_t, Finished> undelivered;
    std::map<std::uint64_t, DecodePool::Decoded> callbacks;
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        deliveries->open = false;
        undelivered.swap(deliveries->finished);
        callbacks.swap(deliveries->waiting);
    }
    for (auto& entry : undelivered) {
        if (entry.second.image != nullptr) {
            entry.second.image->release();
        }
    }
    networkJobs.clear();
    fileJobs.clear();
}

DecodePool* DecodePool::getInstance() {
    return Engine::get().decodePool();
}

void DecodePool::destroyInstance() {
    if (Engine* engine = Engine::peek()) {
        engine->destroyDecodePool();
    }
}

int DecodePool::defaultThreadCount() {
    const unsigned int cores = std::thread::hardware_concurrency();
    return cores > 1 ? static_cast<int>(cores) - 1 : 1;
}

namespace {

// Decoded pictures are megabytes that live for a frame or two: made on the workers, freed on the
// main thread once uploaded. After the first such block is freed glibc would raise its mmap
// threshold and keep the later ones in the workers' heaps for good (60 MB more after ten visits
// to the local example); with a fixed threshold they go back to the system when freed.
void returnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
    constexpr int kLargestHeapBlock = 1 << 20;
    // Setting the same threshold again, for a later pool, changes nothing.
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
#endif
}

}  // namespace

DecodePool::DecodePool(int threadCount) : _impl(std::make_unique<Impl>()) {
    returnLargeBlocksToTheSystem();
    const int count = std::max(1, threadCount);
    _impl->workers.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        _impl->workers.emplace_back([impl = _impl.get()] { impl->workerLoop(); });
    }
}

DecodePool::~DecodePool() {
    _impl->stop();
}

int DecodePool::threadCount() const {
    return static_cast<int>(_impl->workers.size());
}

std::size_t DecodePool::droppedCount() const {
    return _impl->dropped.load();
}

void DecodePool::decode(std::vector<char> bytes, Decoded done, StillWanted stillWanted) {
    Job job;
    job.bytes = std::move(bytes);
    job.stillWanted = std::move(stillWanted);
    _impl->queueDecode(std::move(job), std::move(done));
}

void DecodePool::decodeFile(std::string fullPath, Decoded done, StillWanted stillWanted) {
    Job job;
    job.path = std::move(fullPath);
    job.stillWanted = std::move(stillWanted);
    _impl->queueDecode(std::move(job), std::move(done));
}

void DecodePool::runOffMainThread(std::function<void()> work, std::function<void()> done) {
    Job job;
    job.work = std::move(work);
    _impl->queueDecode(std::move(job), [done = std::move(done)](Image* /*nothing*/) {
        if (done) {
            done();
        }
    });
}

void DecodePool::Impl::queueDecode(Job job, DecodePool::Decoded done) {
    job.maxSide = Image::maxImageDimension();
    job.sequence = nextSequence++;
    job.scheduler = Director::getInstance()->getScheduler();
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        deliveries->waiting.emplace(job.sequence, std::move(done));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        networkJobs.push_back(std::move(job));
        ++networkUnfinished;
    }
    changed.notify_one();
}

void DecodePool::decodeFiles(const std::vector<std::string>& fullPaths, const FileDecoded& each) {
    if (fullPaths.empty()) {
        return;
    }
    auto batch = std::make_shared<FileBatch>();
    const int maxSide = Image::maxImageDimension();
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        for (std::size_t index = 0; index < fullPaths.size(); ++index) {
            Job job;
            job.maxSide = maxSide;
            job.batch = batch;
            job.index = index;
            job.path = fullPaths[index];
            _impl->fileJobs.push_back(std::move(job));
        }
    }
    _impl->changed.notify_all();

    std::size_t remaining = fullPaths.size();
    while (remaining > 0) {
        std::deque<std::pair<std::size_t, Image*>> ready;
        {
            std::lock_guard<std::mutex> lock(batch->mutex);
            ready.swap(batch->finished);
        }
        for (auto& [index, image] : ready) {
            if (each) {
                each(index, image);
            }
            if (image != nullptr) {
                image->release();
            }
            --remaining;
        }
        if (remaining == 0) {
            break;
        }
        // Rather than wait idle, this thread decodes what no worker has taken yet.
        Job job;
        if (_impl->takeFileJob(batch.get(), job)) {
            _impl->run(job);
            continue;
        }
        std::unique_lock<std::mutex> lock(batch->mutex);
        batch->changed.wait(lock, [&batch] { return !batch->finished.empty(); });
    }
}

void DecodePool::waitUntilDecoded() {
    std::unique_lock<std::mutex> lock(_impl->mutex);
    _impl->networkIdle.wait(lock, [this] { return _impl->networkUnfinished == 0; });
}

}  // namespace engine
