/*
 * Reads screen files on the decode pool and hands their models to the callers that asked. `read`
 * starts the work, `request` adds callbacks to a running or new reading, and `arrived` ends it on
 * the main thread, storing the model in KeptScreenFiles before it calls them. `_onTheirWay` finds
 * a running reading by its path without keeping it alive.
 */
#include "screens/ScreenFilesAhead.h"

#include <iterator>
#include <utility>

#include "engine/base/Engine.h"
#include "engine/image/DecodePool.h"
#include "screens/KeptScreenFiles.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui {

// One file on its way: what the worker needs, copied on the main thread, and what it found. The
// worker writes `file` and `model` before the pool hands the reading back to the main thread.
struct ScreenFilesAhead::Reading {
    std::string path;
    std::string key;
    std::vector<std::string> types;
    std::shared_ptr<const WidgetFactories> factories;
    DataFile file;
    std::shared_ptr<const ScreenModel> model;
    // Only the main thread touches the callbacks, so `request` can add some while the worker is
    // busy with the other fields.
    std::vector<Arrival> arrivals;
    std::vector<Failure> failures;
};

ScreenFilesAhead& ScreenFilesAhead::shared() {
    return engine::Engine::get().programState<ScreenFilesAhead>();
}

std::shared_ptr<const ScreenModel> ScreenFilesAhead::kept(const std::string& path) const {
    return KeptScreenFiles::shared().latest(KeptScreenFiles::keyOf(path),
                                            KeptScreenFiles::typeNames(widgetFactories()));
}

std::shared_ptr<ScreenFilesAhead::Reading> ScreenFilesAhead::onItsWay(const std::string& path) const {
    const auto found = _onTheirWay.find(path);
    return found == _onTheirWay.end() ? nullptr : found->second.lock();
}

bool ScreenFilesAhead::isOnItsWay(const std::string& path) const {
    return onItsWay(path) != nullptr;
}

std::size_t ScreenFilesAhead::readsOnTheirWay() const {
    std::size_t count = 0;
    for (const auto& [path, reading] : _onTheirWay) {
        count += reading.expired() ? 0 : 1;
    }
    return count;
}

void ScreenFilesAhead::readAhead(const std::string& path) {
    // Readings started by `expect` and `request` count here as well: two read-aheads and one tap
    // reach the limit of 3, and a further read-ahead is dropped, not queued.
    if (isOnItsWay(path) || readsOnTheirWay() >= kMaxReadsAhead) {
        return;
    }
    read(path);
}

void ScreenFilesAhead::expect(const std::string& path) {
    if (!isOnItsWay(path)) {
        read(path);
    }
}

void ScreenFilesAhead::request(const std::string& path, Arrival arrival, Failure failure) {
    // Looked up before the kept model, so that a caller gets the result of a fresh reading under
    // way and not the older copy.
    if (const std::shared_ptr<Reading> reading = onItsWay(path)) {
        reading->arrivals.push_back(std::move(arrival));
        reading->failures.push_back(std::move(failure));
        return;
    }
    if (const std::shared_ptr<const ScreenModel> model = kept(path)) {
        if (arrival) {
            arrival(model);
        }
        return;
    }
    const std::shared_ptr<Reading> reading = read(path);
    reading->arrivals.push_back(std::move(arrival));
    reading->failures.push_back(std::move(failure));
}

std::shared_ptr<ScreenFilesAhead::Reading> ScreenFilesAhead::read(const std::string& path) {
    // Readings the pool dropped as it went leave only their names.
    for (auto entry = _onTheirWay.begin(); entry != _onTheirWay.end();) {
        // `erase` returns the entry after the removed one, so the loop can go on while it removes.
        entry = entry->second.expired() ? _onTheirWay.erase(entry) : std::next(entry);
    }
    auto reading = std::make_shared<Reading>();
    reading->path = path;
    reading->key = KeptScreenFiles::keyOf(path);
    // Taken together with the factories, so that the model is stored under the widget types it was
    // read with, even if the registry changes meanwhile.
    reading->types = KeptScreenFiles::typeNames(widgetFactories());
    reading->factories = std::make_shared<const WidgetFactories>(widgetFactories());
    _onTheirWay[path] = reading;
    engine::DecodePool::getInstance()->runOffMainThread(
        [reading] {
            reading->file = readDataFile(reading->path);
            // A file that was not read leaves `model` null, which `arrived` takes as the failure.
            if (reading->file.status == DataFileStatus::Read) {
                // The text ends at its first NUL byte, which `c_str` provides at the latest.
                reading->model = readScreenModelOnWorker(
                    reading->file.contents.c_str(), ScreenSource{false, reading->path}, *reading->factories);
            }
        },
        [this, reading] { arrived(reading); });
    return reading;
}

void ScreenFilesAhead::arrived(const std::shared_ptr<Reading>& reading) {
    if (const auto found = _onTheirWay.find(reading->path);
        found != _onTheirWay.end() && found->second.lock() == reading) {
        // Removed before the callbacks run: one that requests the same path again then cannot join
        // this ended reading and grow the list being walked.
        _onTheirWay.erase(found);
    }
    KeptScreenFiles& keptFiles = KeptScreenFiles::shared();
    if (reading->model == nullptr) {
        // After a failed reading the older model is dropped too, so that a file that has gone is
        // not shown from the cache.
        keptFiles.forget(reading->key);
        for (const Failure& failure : reading->failures) {
            if (failure) {
                failure(reading->file.status);
            }
        }
        return;
    }
    // A model the main thread read meanwhile from the same text is the one to keep using.
    std::shared_ptr<const ScreenModel> model =
        keptFiles.matching(reading->key, reading->file.contents, reading->types);
    if (model == nullptr) {
        model = reading->model;
        // The contents are moved only now, after `matching` has compared them with the kept text.
        keptFiles.keep(reading->key, std::move(reading->file.contents), reading->types, model);
    }
    for (const Arrival& arrival : reading->arrivals) {
        if (arrival) {
            arrival(model);
        }
    }
}

}  // namespace velnorzui
