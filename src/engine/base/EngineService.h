#pragma once

namespace engine {

// Something the engine object owns without knowing its type: a service of a library above the
// engine core (the HTTP client) or a piece of the program's own state. Destroyed with the engine.
class EngineService {
  public:
    EngineService() = default;
    virtual ~EngineService() = default;
    EngineService(const EngineService&) = delete;
    EngineService& operator=(const EngineService&) = delete;
};

}  // namespace engine
