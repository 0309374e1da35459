#pragma once

#include <memory>

namespace engine {

// Lets work that outlives a call (a pending download, a queued completion) find out safely
// whether the object it was started for still exists. The owner holds a token; the work holds a
// `LifetimeToken::Watch`, which reports `expired()` once the owner is destroyed.
class LifetimeToken {
  public:
    using Watch = std::weak_ptr<const void>;

    LifetimeToken() : _alive(std::make_shared<char>(0)) {}
    LifetimeToken(const LifetimeToken&) = delete;
    LifetimeToken& operator=(const LifetimeToken&) = delete;

    Watch watch() const { return _alive; }

  private:
    std::shared_ptr<const void> _alive;
};

}  // namespace engine
