/*
 * Runs a program in a forked child whose standard output feeds a pipe that the parent reads as a
 * stdio stream.
 */
#include "ChildProcess.h"

#include <unistd.h>

namespace pipeline_bench {

ChildProcess startChild(std::vector<std::string> arguments) {
    ChildProcess child;
    int output[2];
    if (arguments.empty() || pipe(output) != 0) {
        return child;
    }
    child.pid = fork();
    if (child.pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds this write end open, reading the pipe would never reach end of file.
    close(output[1]);
    if (child.pid < 0) {
        close(output[0]);
        return child;
    }
    child.output = fdopen(output[0], "r");
    return child;
}

}  // namespace pipeline_bench
