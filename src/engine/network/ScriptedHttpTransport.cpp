/*
 * Plays a network by hand: started orders are recorded in the script, and a transfer ends only
 * when the test finishes it or the client cancels it. A transfer counts as running while its id is
 * missing from the finished ids; orders are never removed. Both endings record the id first and
 * then call the handler on the caller's stack, until shutdown stops everything.
 */
#include "engine/network/ScriptedHttpTransport.h"

#include <algorithm>
#include <utility>

namespace engine::network {

std::vector<std::string> TransferScript::startedUrls() const {
    std::vector<std::string> urls;
    for (const TransferOrder& order : _started) {
        urls.push_back(order.url);
    }
    return urls;
}

std::vector<TransferOrder> TransferScript::running() const {
    std::vector<TransferOrder> orders;
    for (const TransferOrder& order : _started) {
        if (std::find(_finishedIds.begin(), _finishedIds.end(), order.id) == _finishedIds.end()) {
            orders.push_back(order);
        }
    }
    return orders;
}

bool TransferScript::succeed(const std::string& url, const std::string& body) {
    TransferOutcome outcome;
    outcome.succeed = true;
    outcome.errorKind = HttpErrorKind::None;
    outcome.responseCode = 200;
    outcome.body.assign(body.begin(), body.end());
    return finish(url, std::move(outcome));
}

bool TransferScript::fail(const std::string& url, const std::string& error, long responseCode,
                          HttpErrorKind kind) {
    TransferOutcome outcome;
    outcome.responseCode = responseCode;
    outcome.error = error;
    outcome.errorKind = kind;
    return finish(url, std::move(outcome));
}

bool TransferScript::finish(const std::string& url, TransferOutcome outcome) {
    if (_shutDown) {
        return false;
    }
    // The loop walks a copy, so a handler that starts further orders cannot invalidate it. With
    // ids 3 and 5 running for one URL, the first call ends 3 and the next ends 5.
    for (const TransferOrder& order : running()) {
        if (order.url == url) {
            _finishedIds.push_back(order.id);
            outcome.id = order.id;
            _handler(std::move(outcome));
            return true;
        }
    }
    return false;
}

void ScriptedHttpTransport::start(TransferOrder order) {
    if (!_script._shutDown) {
        _script._started.push_back(std::move(order));
    }
}

void ScriptedHttpTransport::cancel(std::uint64_t id) {
    if (_script._shutDown) {
        return;
    }
    // Recorded even when the id is unknown or already finished; only a running transfer yields an
    // outcome.
    _script._cancelRequests.push_back(id);
    for (const TransferOrder& order : _script.running()) {
        if (order.id == id) {
            _script._finishedIds.push_back(id);
            TransferOutcome outcome;
            outcome.id = id;
            outcome.cancelled = true;
            outcome.error = "transfer cancelled";
            _script._handler(std::move(outcome));
            return;
        }
    }
}

void ScriptedHttpTransport::shutdown() {
    // The flag makes later finishes and cancels return before they reach the emptied handler,
    // whose call would throw. Repeating the shutdown changes nothing.
    _script._shutDown = true;
    _script._handler = nullptr;
}

}  // namespace engine::network
