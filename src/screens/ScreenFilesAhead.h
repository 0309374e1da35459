#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "screens/DataFolder.h"
#include "screens/ScreenModel.h"

namespace velnorzui {

// Screen documents of files (data-folder locations, see DataPaths.h) read ahead of need, as
// ScreenDocuments fetches those of URLs: the file is read and its model read on a worker of the
// decode pool, so a frame never waits on the disk or the parser, and the model goes into the file
// model cache (KeptScreenFiles), where the preview through a jump, the screen it opens and the way
// back find it. A reading asked for while one of the same file is on its way joins it. At most
// kMaxReadsAhead read-aheads run at once; a tap's (`expect`) always runs. Part of the program's
// state in the engine object. Main thread only.
class ScreenFilesAhead {
  public:
    static constexpr std::size_t kMaxReadsAhead = 3;

    using Arrival = std::function<void(const std::shared_ptr<const ScreenModel>& model)>;
    // The file could not be read: missing, refused, too large, ...
    using Failure = std::function<void(DataFileStatus status)>;

    static ScreenFilesAhead& shared();

    // Reads the file ahead of need (again, when a model of it is kept: the file may have changed),
    // unless a reading of it is on its way or kMaxReadsAhead run already. Nothing is said when it
    // fails.
    void readAhead(const std::string& path);
    // A tap is on its way to the file: it is read now, however many read-aheads run.
    void expect(const std::string& path);
    // The model for showing the screen: from the reading on its way when there is one (it runs
    // `arrival` or `failure` once when it ends), otherwise the kept one, handed to `arrival` before
    // this returns, otherwise from a new reading.
    void request(const std::string& path, Arrival arrival, Failure failure);

    // The model last kept for the file, read with the widget types there are now, without a look
    // at the file; null when there is none.
    std::shared_ptr<const ScreenModel> kept(const std::string& path) const;
    bool isOnItsWay(const std::string& path) const;
    std::size_t readsOnTheirWay() const;

  private:
    struct Reading;
    std::shared_ptr<Reading> onItsWay(const std::string& path) const;
    std::shared_ptr<Reading> read(const std::string& path);
    void arrived(const std::shared_ptr<Reading>& reading);

    // The readings are owned by their work on the decode pool: one the pool drops as it goes takes
    // its waiters with it, and they end unheard.
    std::unordered_map<std::string, std::weak_ptr<Reading>> _onTheirWay;
};

}  // namespace velnorzui
