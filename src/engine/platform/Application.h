#pragma once

namespace engine {

// The program's application object and frame loop. A subclass configures the director in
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
};

}  // namespace engine
