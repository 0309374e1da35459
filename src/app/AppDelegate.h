#pragma once

#include <optional>

#include "app/LocalShowcase.h"
#include "app/StartScreen.h"
#include "engine/platform/Application.h"

// The application: opens the window, sets the frame rate, fills the widget registry and runs the
// showcase home screen, with the screen named on the command line (if any) opened on top of it.
// When nothing answers at the feed address on this machine it starts the showcase server there,
// which ends with it. There is one, created by the entry point; the engine object it owns
// (through Application) takes the HTTP client, the director and the other services down with it.
class AppDelegate : public engine::Application {
  public:
    AppDelegate() = default;
    explicit AppDelegate(std::optional<velnorzui::StartScreen> startScreen);

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

  private:
    std::optional<velnorzui::StartScreen> _startScreen;
    velnorzui::LocalShowcase _localShowcase;
};
