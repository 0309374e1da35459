/*
 * Starts programs by fork and exec, reads what they have cost from /proc and ends them with
 * SIGTERM. Both classes keep the pid startProgram returns and hand it to stop, which signals and
 * then waits. ShowcaseServer also pipes the child's standard output back, and its constructor
 * blocks until the address appears or the output ends.
 */
#include "RestingProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "privatedisplay/PrivateDisplay.h"

namespace rest_bench {

namespace {

// Forks and runs `arguments` with `environment` added; its standard output goes to `output` (or
// is thrown away when negative).
pid_t startProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   int output) {
    // Read before the fork: a child whose parent had already died would get another pid from
    // getppid.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    if (!privatedisplay::dieWithParent(parent)) {
        // _exit leaves stdio buffers copied from the parent unflushed, so nothing is printed
        // twice.
        _exit(127);
    }
    if (output >= 0) {
        dup2(output, STDOUT_FILENO);
        close(output);
    } else if (FILE* nothing = std::fopen("/dev/null", "w")) {
        dup2(fileno(nothing), STDOUT_FILENO);
    }
    // putenv keeps the pointer instead of copying, so the strings must stay alive until execv.
    for (const std::string& variable : environment) {
        putenv(const_cast<char*>(variable.c_str()));
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void stop(pid_t pid) {
    // A failed fork leaves -1, which kill would take as every process it may signal.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

RestingProcess::RestingProcess(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment)
    : _pid(startProgram(arguments, environment, -1)) {}

RestingProcess::~RestingProcess() {
    stop(_pid);
}

bool RestingProcess::isRunning() const {
    return _pid > 0 && waitpid(_pid, nullptr, WNOHANG) == 0;
}

bool RestingProcess::readCost(ProcessCost& cost) const {
    const std::string folder = "/proc/" + std::to_string(_pid);
    std::ifstream statFile(folder + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // The fields after the command's closing parenthesis, from the state (field 3) on.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    // The last parenthesis counts because the command itself may hold spaces and parentheses.
    // Skipping it and the space makes values[0] field 3, so values[11] is field 14 and values[17]
    // field 20, which is why 18 values are needed.
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) {
        values.push_back(value);
    }
    if (values.size() < 18) {
        return false;
    }
    // utime and stime are fields 14 and 15, threads field 20.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    cost.cpuSeconds = (std::stod(values[11]) + std::stod(values[12])) / ticks;
    cost.threads = std::stoi(values[17]);
    cost.contextSwitches = 0;
    // With an error code, a folder that cannot be opened gives an empty loop, not an exception.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                cost.contextSwitches += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return true;
}

ShowcaseServer::ShowcaseServer(const std::string& program) {
    int output[2];
    if (pipe(output) != 0) {
        return;
    }
    _pid = startProgram({program, "--port", "0"}, {}, output[1]);
    ::close(output[1]);
    // This process's write end is closed by now, so a server that exits unannounced ends the fgets
    // loop and leaves _baseUrl empty.
    FILE* stream = fdopen(output[0], "r");
    char line[512] = {};
    const std::string announcement = "velnorzui-showcase listening on ";
    while (stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.rfind(announcement, 0) == 0) {
            _baseUrl = text.substr(announcement.size());
            break;
        }
    }
    // Kept open for the server's life: it writes nothing more unless asked (SIGUSR1).
    _output = stream;
}

ShowcaseServer::~ShowcaseServer() {
    // Stopped first, so that the server does not write to a pipe without a reader while it shuts
    // down.
    stop(_pid);
    if (_output != nullptr) {
        std::fclose(_output);
    }
}

}  // namespace rest_bench
