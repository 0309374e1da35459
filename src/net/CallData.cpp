#include "net/CallData.h"

#include <utility>

#include "navigation/Navigate2D.h"

namespace velnorzui {

void postCallData(Navigate2D& scene, std::shared_ptr<CallData> record, CallCompletion completion) {
    // The queue's callables are copyable: the record travels by shared pointer, its bytes are
    // never copied. The queue holds the only reference, so the record goes when the completion
    // has returned.
    scene.postResponse([record = std::move(record), completion = std::move(completion)] {
        if (completion) {
            completion(record.get());
        }
    });
}

void postCallData(Navigate2D& scene, CallData record, CallCompletion completion) {
    postCallData(scene, std::make_shared<CallData>(std::move(record)), std::move(completion));
}

}  // namespace velnorzui
