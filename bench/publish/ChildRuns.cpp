/*
 * Keeps a pool of child processes filled from a list of commands and reaps them in whatever order
 * they end. Each exit frees a slot for the next command and adds that child's peak memory and exit
 * status to the result.
 */
#include "ChildRuns.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

extern char** environ;

namespace publish_bench {

namespace {

pid_t start(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The pointers borrow the strings in the command, which outlive the spawn; the list must end
    // in null.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

RunResult runAll(const std::vector<std::vector<std::string>>& commands, unsigned parallel) {
    RunResult result;
    const auto began = std::chrono::steady_clock::now();
    std::set<pid_t> running;
    size_t next = 0;
    while (next < commands.size() || !running.empty()) {
        // A limit of 0 counts as 1, otherwise nothing would ever start.
        while (next < commands.size() && running.size() < std::max(1u, parallel)) {
            const pid_t pid = start(commands[next++]);
            if (pid < 0) {
                result.ok = false;
                continue;
            }
            running.insert(pid);
        }
        int status = 0;
        rusage usage{};
        const pid_t ended = ::wait4(-1, &status, 0, &usage);
        // Also ends the loop when the last commands all failed to start and no child is left to
        // wait for.
        if (ended < 0) {
            break;
        }
        // Waiting on -1 can also reap a child started elsewhere in this process; its figures are
        // not counted.
        if (running.erase(ended) == 0) {
            continue;
        }
        result.peakKilobytes = std::max(result.peakKilobytes, usage.ru_maxrss);
        result.ok = result.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return result;
}

}  // namespace publish_bench
