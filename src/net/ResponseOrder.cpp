#include "net/ResponseOrder.h"

#include <map>
#include <optional>
#include <utility>

#include "engine/base/Engine.h"

namespace velnorzui {

struct ResponseOrder::Ticket::State {
    std::uint64_t nextNumber = 0;
    std::uint64_t nextToPost = 0;
    // Settled tickets waiting for an earlier one; an empty function for a dropped ticket.
    std::map<std::uint64_t, std::function<void()>> settled;
    bool posting = false;

    void settle(std::uint64_t number, std::function<void()> post) {
        settled.emplace(number, std::move(post));
        if (posting) {
            return;  // the loop further up the stack takes it
        }
        posting = true;
        for (auto next = settled.find(nextToPost); next != settled.end(); next = settled.find(nextToPost)) {
            std::function<void()> action = std::move(next->second);
            settled.erase(next);
            ++nextToPost;
            if (action) {
                action();
            }
        }
        posting = false;
    }
};

// The order of the current engine, part of the program's state in the engine object. Tickets
// share it, so one held by work still pending when the engine goes keeps it alive.
struct ResponseOrder::SharedOrder {
    std::shared_ptr<Ticket::State> state;
};

std::shared_ptr<ResponseOrder::Ticket> ResponseOrder::take() {
    std::shared_ptr<Ticket::State>& state = engine::Engine::get().programState<SharedOrder>().state;
    if (state == nullptr) {
        state = std::make_shared<Ticket::State>();
    }
    return std::shared_ptr<Ticket>(new Ticket(state, state->nextNumber++));
}

ResponseOrder::Ticket::~Ticket() {
    if (!_settled) {
        _state->settle(_number, {});
    }
}

void ResponseOrder::Ticket::fulfil(std::function<void()> post) {
    if (_settled) {
        return;
    }
    _settled = true;
    _state->settle(_number, std::move(post));
}

void postInResponseOrder(const std::shared_ptr<ResponseOrder::Ticket>& ticket, Navigate2D* scene,
                         CallData record, CallCompletion completion) {
    auto held = std::make_shared<CallData>(std::move(record));
    ticket->fulfil([scene, watch = scene->lifetime(), held, completion = std::move(completion)]() mutable {
        if (watch.expired()) {
            return;
        }
        postCallData(*scene, std::move(held), std::move(completion));
    });
}

}  // namespace velnorzui
