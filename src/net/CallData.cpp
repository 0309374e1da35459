#include "net/CallData.h"

#include <utility>

#include "navigation/Navigate2D.h"

namespace velnorzui {

void postCallData(Navigate2D& scene, CallData record, CallCompletion completion) {
    // Held through a shared pointer: the queue's callables are copyable, the record's bytes are
    // not copied.
    auto held = std::make_shared<CallData>(std::move(record));
    scene.postResponse([held = std::move(held), completion = std::move(completion)] {
        if (completion) {
            completion(held.get());
        }
    });
}

}  // namespace velnorzui
