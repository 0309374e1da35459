#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/network/HttpRequest.h"
#include "net/LoadFailure.h"
#include "screens/ScreenModel.h"

namespace velnorzui {

// A screen document as it came over HTTP: the URL it was asked for by, its text with one NUL byte
// appended, and, for a copy the disk cache kept because the server could not be reached, when the
// copy was received (seconds since the epoch; 0 for a live answer). `model` is the text read (see
// ScreenModel), off the main thread as the document arrived; null only for a document made by
// hand, which `modelOf` reads when asked.
struct FetchedScreenDocument {
    std::string url;
    std::vector<char> text;
    std::int64_t offlineCopyTime = 0;
    std::shared_ptr<const ScreenModel> model;
};

// The document's model, read now (on the main thread) when it came without one.
std::shared_ptr<const ScreenModel> modelOf(const FetchedScreenDocument& document);

// The one door through which screen documents come over HTTP, and where they are kept by URL for a
// while, read into their models, so that one fetch and one reading serve a prefetch ahead of a
// tap, the tap and the way back. Each document is read on the HTTP client's worker as it arrives
// and comes to the main thread with its model, in the order the responses arrived. A document
// asked for while it is on its way joins that fetch. Kept documents are bounded (kMaxKept of them
// and kMaxKeptBytes in all, texts and models, the least recently used going first). Prefetches
// wait below the pictures in view and no more than kMaxPrefetches at once; a request for a
// document a prefetch is fetching raises it to a screen document's priority. A tap's document
// comes back as a value left on its request (see `expect`), which the opening takes up when the
// view has come to rest. The one door of the program is part of its state in the engine object
// (`shared`), which outlives the HTTP client whose handlers reach it. Main thread only.
class ScreenDocuments {
  public:
    static constexpr std::size_t kMaxKept = 32;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{8} * 1024 * 1024;
    static constexpr std::size_t kMaxPrefetches = 3;
    // A prefetch's place among the requests: behind every picture within this many view widths of
    // the centre.
    static constexpr double kPrefetchPriority = 4.0;

    using Arrival = std::function<void(const FetchedScreenDocument& document)>;
    using Failure = std::function<void(const LoadFailure& failure)>;

    // The current engine's.
    static ScreenDocuments& shared();

    // Asks for the document ahead of need, unless it is kept, on its way, or too many prefetches
    // run already. Nothing is said when it fails.
    void prefetch(const std::string& url);

    // A tap is on its way to opening the document: it is fetched now (or its prefetch raised) at
    // a screen document's priority. A failure is kept for the request that follows, which then
    // fails at once instead of fetching again.
    //
    // While nobody else waits for it, the answer is left on the request instead of being handed
    // to a handler, and taken up by the request that opens the screen (or by the next call here
    // that asks about the document); the mark returned is set once the answer is there, so that
    // the opening can wait for it without being called (see Navigate2D::postTask). Null when
    // there is nothing to wait for: the document is kept, or cannot be fetched.
    using AnswerMark = engine::network::HttpRequest::AnsweredMark;
    AnswerMark expect(const std::string& url);

    enum class Freshness { KeptCopyWillDo, FetchAgain };
    // The document for opening a screen. A kept one is handed to `arrival` before this returns
    // (unless `freshness` says to fetch again, as a refresh does); otherwise `arrival` or
    // `failure` runs once when the fetch on its way, or a new one, ends.
    void request(const std::string& url, Arrival arrival, Failure failure,
                 Freshness freshness = Freshness::KeptCopyWillDo);

    // The kept document for `url`, or null; it stays valid until the next call that changes what
    // is kept. An answer left for a tap's opening is not kept before that opening takes it up.
    const FetchedScreenDocument* kept(const std::string& url) const;
    // Whether the document is asked for and not kept yet; an answer left on its request is taken up
    // first.
    bool isOnItsWay(const std::string& url);
    std::size_t prefetchesOnTheirWay() const;
    // Texts and models kept, in bytes (at most kMaxKeptBytes).
    std::size_t keptBytes() const { return _keptBytes; }
    std::size_t keptCount() const { return _kept.size(); }
    // Forgets every kept document; fetches on their way end unheard. For tests.
    void reset();

  private:
    struct Waiter {
        Arrival arrival;
        Failure failure;
    };
    struct OnItsWay {
        std::vector<Waiter> waiters;
        bool urgent = false;
        bool prefetch = false;
        bool expected = false;
        // The request while it is on its way. Its handler owns this record, so the request lives
        // as long as the record does; once the handler is taken away (an answer left for a tap's
        // opening) the record holds a reference of its own (`holdsRequest`).
        engine::network::HttpRequest* request = nullptr;
        bool holdsRequest = false;

        OnItsWay() = default;
        ~OnItsWay() { letRequestGo(*this); }
        OnItsWay(const OnItsWay&) = delete;
        OnItsWay& operator=(const OnItsWay&) = delete;
    };

    std::shared_ptr<OnItsWay> onItsWay(const std::string& url) const;
    void fetch(const std::string& url, bool prefetch);
    engine::network::HttpRequestCallback handlerFor(const std::string& url,
                                                    const std::shared_ptr<OnItsWay>& state);
    // The screen-document priority for a fetch somebody waits for now.
    static void raise(OnItsWay& state);
    // Leaves the answer on the request, with nobody to call, while nobody else waits for it.
    void leaveAnswerOnRequest(const std::string& url, const std::shared_ptr<OnItsWay>& state);
    // Gives the request its handler back, for a waiter that has to be told.
    void handAnswerToHandler(const std::string& url, const std::shared_ptr<OnItsWay>& state);
    // Takes up the answer left on the request of `url`, if there is one.
    void takeUpLeftAnswer(const std::string& url);
    static void letRequestGo(OnItsWay& state);
    void answered(const std::string& url, const std::shared_ptr<OnItsWay>& state,
                  engine::network::HttpResponse* response, bool behindEarlierResponses);
    void arrived(const std::shared_ptr<OnItsWay>& fetched, FetchedScreenDocument document);
    void failed(const std::string& url, const std::shared_ptr<OnItsWay>& fetched, const LoadFailure& failure);
    void keep(FetchedScreenDocument document);
    static std::size_t keptSize(const FetchedScreenDocument& document);

    // The fetches on their way are owned by their requests' handlers: a request the client drops
    // takes its waiters with it, and they end unheard. A fetch whose answer is left on its request
    // has no waiters.
    std::unordered_map<std::string, std::weak_ptr<OnItsWay>> _onTheirWay;
    // The fetches whose answer is left on their request, with no handler to own them.
    std::unordered_map<std::string, std::shared_ptr<OnItsWay>> _answersLeft;
    // Most recently used first.
    std::unordered_map<std::string, LoadFailure> _expectedFailures;
    std::list<FetchedScreenDocument> _kept;
    std::unordered_map<std::string, std::list<FetchedScreenDocument>::iterator> _keptByUrl;
    std::size_t _keptBytes = 0;
};

}  // namespace velnorzui
