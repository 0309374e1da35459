#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "navigation/Navigate2D.h"
#include "net/CallData.h"

namespace velnorzui {

// Keeps records reaching their scenes in the order their responses arrived, although a screen
// document's record is ready at once and an image's only after it was decoded off the main
// thread and uploaded, some frames later. Each accepted response takes a ticket when it arrives;
// its record is posted once the ticket is fulfilled and every earlier ticket has been fulfilled
// or dropped. A ticket that goes without being fulfilled (a picture that did not decode, a widget
// destroyed meanwhile) lets the later ones through. Main thread only.
class ResponseOrder {
  public:
    class Ticket {
      public:
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        // Runs `post` now when every earlier ticket is done, otherwise as soon as they are.
        void fulfil(std::function<void()> post);

      private:
        friend class ResponseOrder;
        struct State;
        Ticket(std::shared_ptr<State> state, std::uint64_t number)
            : _state(std::move(state)), _number(number) {}

        std::shared_ptr<State> _state;
        std::uint64_t _number;
        bool _settled = false;
    };

    // The next ticket, behind every ticket taken before.
    static std::shared_ptr<Ticket> take();

  private:
    struct SharedOrder;
};

// Posts `record` with `completion` to `scene` when `ticket`'s turn comes; a scene destroyed by
// then gets nothing and the record is dropped.
void postInResponseOrder(const std::shared_ptr<ResponseOrder::Ticket>& ticket, Navigate2D* scene,
                         CallData record, CallCompletion completion);

}  // namespace velnorzui
