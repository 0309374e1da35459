#pragma once

#include <memory>

namespace engine {

class Engine;

// The program's application object and frame loop. It owns the engine object, made with it and
// current while it lives (`getInstance` is the current engine's application), so the engine's
// services go when the application goes. Made where an engine object exists already (a test's
// director and resources), it runs on that one and leaves it be. A subclass configures the director in
// `applicationDidFinishLaunching`; `run` then draws frames paced to the director's animation
// interval (whatever the display's refresh rate) until the window closes or the director ends.
class Application {
  public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    // The process's exit status: `kExitAfterNormalEnd` once the loop has ended (the window was
    // closed, the director ended), `kExitLaunchFailed` when launching failed and no frame ran.
    int run();
    static constexpr int kExitAfterNormalEnd = 0;
    static constexpr int kExitLaunchFailed = 1;

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(double seconds);

    Engine& getEngine() const { return *_engine; }

  private:
    std::unique_ptr<Engine> _ownEngine;
    Engine* _engine;
};

}  // namespace engine
