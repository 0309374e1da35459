/*
 * Limits how many requests are in flight, in total and per origin. Adding files a request under
 * its origin; each round refreshes priorities, sorts, and charges a slot for every request it
 * hands out. That slot stays taken until the end of the transfer is reported with the same origin
 * string, so each handed-out request needs one such report.
 */
#include "engine/network/TransferQueue.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/network/HttpRequest.h"

namespace engine::network {

std::string originOf(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return std::string();
    }
    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) {
        authorityEnd = url.size();
    }
    std::size_t hostStart = authorityStart;
    const std::size_t at = url.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authorityStart) {
        hostStart = at + 1;
    }
    std::string origin = url.substr(0, authorityStart) + url.substr(hostStart, authorityEnd - hostStart);
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

void TransferQueue::add(HttpRequest* request) {
    // A cancel check may send a request while `takeStartable` walks the waiting room.
    (_taking ? _addedWhileTaking : _waiting).push_back(Waiting{request, originOf(request->getUrl())});
}

void TransferQueue::takeStartable(std::vector<HttpRequest*>& starting, std::vector<HttpRequest*>& cancelled) {
    // Priorities are settled before sorting because the comparison needs values that hold still
    // while it runs.
    for (Waiting& waiting : _waiting) {
        waiting.request->updatePriority();
    }
    // Requests are appended in send order, so a stable sort by priority keeps ties in send order.
    std::stable_sort(_waiting.begin(), _waiting.end(), [](const Waiting& a, const Waiting& b) {
        return a.request->getPriority() < b.request->getPriority();
    });
    _taking = true;
    auto keep = _waiting.begin();
    for (auto it = _waiting.begin(); it != _waiting.end(); ++it) {
        // Asked before the limits are looked at, so a dropped request takes no slot and leaves
        // even when all are full.
        if (it->request->isCancelled()) {
            cancelled.push_back(it->request);
            continue;
        }
        // A full origin does not hold up the others: with 2 per origin and 3 in all, A, A, A, B
        // starts two A and B, and the third A stays.
        if (_inFlightTotal < _limits.transfersInFlight &&
            inFlightCount(it->origin) < _limits.transfersPerOrigin) {
            ++_inFlightByOrigin[it->origin];
            ++_inFlightTotal;
            starting.push_back(it->request);
            continue;
        }
        // Closes the gaps in place, keeping the order; the test avoids moving an entry onto
        // itself, which could lose its origin.
        if (keep != it) {
            *keep = std::move(*it);
        }
        ++keep;
    }
    _waiting.erase(keep, _waiting.end());
    _taking = false;
    // Sent from a cancel check during the walk: they take part from the next round on.
    for (Waiting& waiting : _addedWhileTaking) {
        _waiting.push_back(std::move(waiting));
    }
    _addedWhileTaking.clear();
}

void TransferQueue::transferEnded(const std::string& origin) {
    auto it = _inFlightByOrigin.find(origin);
    // An origin with nothing in flight is ignored, so the unsigned counts cannot wrap below zero.
    if (it == _inFlightByOrigin.end() || it->second == 0 || _inFlightTotal == 0) {
        return;
    }
    --_inFlightTotal;
    if (--it->second == 0) {
        _inFlightByOrigin.erase(it);
    }
}

std::vector<HttpRequest*> TransferQueue::takeAllWaiting() {
    std::vector<HttpRequest*> requests;
    requests.reserve(_waiting.size());
    for (const Waiting& waiting : _waiting) {
        requests.push_back(waiting.request);
    }
    _waiting.clear();
    return requests;
}

std::size_t TransferQueue::inFlightCount(const std::string& origin) const {
    auto it = _inFlightByOrigin.find(origin);
    return it == _inFlightByOrigin.end() ? 0 : it->second;
}

}  // namespace engine::network
