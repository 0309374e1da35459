#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "privatedisplay/PrivateDisplay.h"

// Last: Xlib defines macros (None, Bool) that clash with the names above.
#include <X11/Xlib.h>

namespace {

using privatedisplay::PrivateDisplay;

// True when an X client can connect to `name` right now.
bool acceptsClients(const std::string& name) {
    Display* connection = XOpenDisplay(name.c_str());
    if (connection == nullptr) {
        return false;
    }
    XCloseDisplay(connection);
    return true;
}

std::unique_ptr<PrivateDisplay> startDisplay() {
    std::string error;
    auto display = PrivateDisplay::start({}, error);
    EXPECT_NE(display, nullptr) << error;
    return display;
}

TEST(PrivateDisplayTest, DisplaysStartedTogetherAreAllDistinctAndLive) {
    std::vector<std::unique_ptr<PrivateDisplay>> displays;
    std::set<std::string> names;
    for (int i = 0; i < 6; ++i) {
        displays.push_back(startDisplay());
        ASSERT_NE(displays.back(), nullptr);
        names.insert(displays.back()->name());
    }
    EXPECT_EQ(names.size(), displays.size()) << "every server has a display number of its own";
    for (const auto& display : displays) {
        EXPECT_TRUE(acceptsClients(display->name())) << display->name();
    }
}

// (Its display number may be taken by another server at once, so the process is what is checked.)
TEST(PrivateDisplayTest, TheServerIsGoneWithTheObject) {
    auto display = startDisplay();
    ASSERT_NE(display, nullptr);
    const pid_t server = display->serverProcess();
    ASSERT_TRUE(acceptsClients(display->name()));
    display.reset();
    EXPECT_NE(kill(server, 0), 0) << "the server process still exists";
    EXPECT_EQ(errno, ESRCH);
}

// The launcher as the tests use it: COMMAND's status comes back, and COMMAND saw a live display
// that is not the caller's.
int launch(const std::string& shellCommand) {
    const std::string command =
        "DISPLAY=:not-this-one " VELNORZUI_PRIVATE_DISPLAY " sh -c '" + shellCommand + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrivateDisplayTest, TheLauncherRunsTheCommandOnItsOwnDisplayAndReturnsItsStatus) {
    struct Case {
        const char* shellCommand;
        int status;
    };
    const Case cases[] = {
        {"case \"$DISPLAY\" in :[0-9]*) exit 0;; *) exit 3;; esac", 0},
        {"xdpyinfo >/dev/null 2>&1 || exit 4", 0},
        {"exit 7", 7},
        {"kill -TERM $$", 128 + 15},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(launch(test.shellCommand), test.status) << test.shellCommand;
    }
}

}  // namespace
