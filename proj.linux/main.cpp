#include <cstdio>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/StartScreen.h"

// Linux entry point: `velnorzui [SCREEN]`. A screen that cannot be opened is reported, and the
// home screen opens as it would without one.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const velnorzui::CommandLine commandLine = velnorzui::readCommandLine(arguments);
    if (commandLine.showUsage) {
        std::fputs(velnorzui::kUsage, stdout);
        return 0;
    }
    if (!commandLine.problem.empty()) {
        std::fprintf(stderr, "%s\n", commandLine.problem.c_str());
    }
    AppDelegate app(commandLine.screen);
    return engine::Application::getInstance()->run();
}
