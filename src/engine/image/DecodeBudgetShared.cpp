#include "engine/base/Engine.h"
#include "engine/image/DecodeBudget.h"

// Apart from the budget's own workings, so that the decoders can be built without an engine (the
// fuzzer gives them a budget of its own).

namespace engine {

DecodeBudget& DecodeBudget::shared() {
    return Engine::get().decodeBudget();
}

}  // namespace engine
