/*
 * Turns the command line into a screen to open, a request for the usage text or a one-line
 * problem, and later opens that screen over the home screen. Reading checks for help, then the
 * number of arguments, then an unknown option, and takes what is left as a screen address. Opening
 * has two paths: a data file is loaded and pushed before the call returns, while a URL goes to a
 * fetch whose callbacks push the screen or report the failure.
 */
#include "app/StartScreen.h"

#include "app/TerminalText.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "navigation/Navigate2D.h"
#include "net/LoadFailure.h"
#include "screens/DataFolder.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenAddress.h"
#include "screens/ScreenLoader.h"

namespace velnorzui {

namespace fs = std::filesystem;

namespace {

// The argument is shown with its control characters escaped and without the password of a URL.
CommandLine refused(const std::string& argument, const std::string& reason) {
    // The screen stays empty beside the problem, so the caller prints the line and goes on to the
    // home screen. The escaping runs over the joined line and so covers the reason too.
    CommandLine result;
    result.problem = forTerminal("velnorzui: cannot open \"" + withoutCredentials(argument) +
                                 "\": " + reason + "; opening the home screen");
    return result;
}

// [SECTION] Opening a fetched screen --------------------------------------------------------------

// The window shows the fetch as a tap's would (the ring turns on the home screen until the screen
// opens, and a notice says why when it does not), and stderr says so in the same words.
void fetchStartScreen(const std::string& url, std::optional<engine::Rect> view) {
    // The callbacks hold their own copies of the address and view, so they do not depend on this
    // function's arguments still being there when the fetch ends.
    fetchScreen(
        url,
        [view](Navigate2D* scene) {
            engine::Director::getInstance()->pushScene(scene);
            if (view) {
                scene->setViewRect(*view);
            }
        },
        ScreenDocuments::Freshness::KeptCopyWillDo,
        [url](const LoadFailure& failure) {
            const std::string line = forTerminal("velnorzui: cannot open \"" + withoutCredentials(url) +
                                                 "\": " + describeProblem(failure, true));
            std::fprintf(stderr, "%s\n", line.c_str());
        });
}

}  // namespace

// [SECTION] Reading the command line --------------------------------------------------------------

CommandLine readStartScreenArgument(const std::string& argument) {
    const ScreenAddressReading reading = readScreenAddress(argument);
    if (!reading.address) {
        return refused(argument, reading.problem);
    }
    CommandLine result;
    const ScreenAddress& address = *reading.address;
    result.screen = StartScreen{
        address.kind == ScreenAddress::Kind::Url ? StartScreen::Kind::Url : StartScreen::Kind::DataFile,
        address.location, address.view};
    return result;
}

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return {};
    }
    // Help is looked for before the arguments are counted, so "a b --help" shows the usage instead
    // of a complaint that three were given.
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            CommandLine help;
            help.showUsage = true;
            return help;
        }
    }
    if (arguments.size() > 1) {
        CommandLine result;
        result.problem = "velnorzui: one SCREEN at most, " + std::to_string(arguments.size()) +
                         " given (see velnorzui --help); opening the home screen";
        return result;
    }
    const std::string& argument = arguments.front();
    std::error_code error;
    // A file whose name starts with a dash can still be opened: "-x.json" is an unknown option
    // only when no such path exists. A lone "-" is never taken for an option. A lookup that fails
    // counts as no such path.
    if (argument.size() > 1 && argument.front() == '-' && !fs::exists(fs::path(argument), error)) {
        CommandLine result;
        result.problem = forTerminal("velnorzui: unknown option \"" + argument +
                                     "\" (see velnorzui --help); opening the home screen");
        return result;
    }
    return readStartScreenArgument(argument);
}

void openStartScreen(const StartScreen& screen) {
    if (screen.kind == StartScreen::Kind::DataFile) {
        Navigate2D* scene = loadScreenFromFile(screen.location);
        engine::Director::getInstance()->pushScene(scene);
        if (screen.view) {
            scene->setViewRect(*screen.view);
        }
        return;
    }
    fetchStartScreen(screen.location, screen.view);
}

}  // namespace velnorzui
