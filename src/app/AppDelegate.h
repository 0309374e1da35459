#pragma once

#include "engine/platform/Application.h"

// The application: opens the window, sets the frame rate, fills the widget registry and runs the
// showcase home screen.
// There is one, created by the entry point; its destructor shuts the HTTP client down.
class AppDelegate : public engine::Application {
  public:
    AppDelegate() = default;
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
