// velnorzui-private-display [--screen WxHxD] [--] COMMAND [ARGUMENTS...]
//
// Starts an Xvfb of its own, runs COMMAND with DISPLAY set to it, stops the server and exits with
// COMMAND's exit status (128 + the signal number if a signal ended it). SIGTERM, SIGINT and SIGHUP
// are passed on to COMMAND; the server and COMMAND are killed if this process is killed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "privatedisplay/PrivateDisplay.h"

namespace {

volatile sig_atomic_t commandProcess = 0;

void passOn(int signalNumber) {
    if (commandProcess > 0) {
        kill(static_cast<pid_t>(commandProcess), signalNumber);
    }
}

int usage() {
    std::fprintf(stderr, "usage: velnorzui-private-display [--screen WxHxD] [--] COMMAND [ARGUMENTS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    privatedisplay::PrivateDisplay::Options options;
    int first = 1;
    while (first < argc && std::strncmp(argv[first], "--", 2) == 0) {
        const std::string flag = argv[first];
        if (flag == "--") {
            ++first;
            break;
        }
        if (flag == "--screen" && first + 1 < argc) {
            options.screen = argv[first + 1];
            first += 2;
            continue;
        }
        return usage();
    }
    if (first >= argc) {
        return usage();
    }

    std::string error;
    auto display = privatedisplay::PrivateDisplay::start(options, error);
    if (display == nullptr) {
        std::fprintf(stderr, "velnorzui-private-display: %s\n", error.c_str());
        return 125;
    }
    setenv("DISPLAY", display->name().c_str(), 1);
    unsetenv("XAUTHORITY");       // the server has no authorisation to ask for
    unsetenv("WAYLAND_DISPLAY");  // so that SDL cannot pick a desktop the command must not see

    struct sigaction forward {};
    forward.sa_handler = passOn;
    sigemptyset(&forward.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signalNumber, &forward, nullptr);
    }

    const pid_t parent = getpid();
    const pid_t command = fork();
    if (command < 0) {
        std::fprintf(stderr, "velnorzui-private-display: no fork: %s\n", std::strerror(errno));
        return 125;
    }
    if (command == 0) {
        if (!privatedisplay::dieWithParent(parent)) {
            _exit(127);
        }
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "velnorzui-private-display: cannot run %s: %s\n", argv[first],
                     std::strerror(errno));
        _exit(127);
    }
    commandProcess = command;

    int status = 0;
    while (waitpid(command, &status, 0) < 0 && errno == EINTR) {
    }
    display.reset();
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
