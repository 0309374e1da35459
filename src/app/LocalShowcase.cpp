#include "app/LocalShowcase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace velnorzui {

namespace {

constexpr const char* kProgramName = "velnorzui-showcase";
// How long the server is given to end on SIGTERM before it is killed.
constexpr std::chrono::milliseconds kStopGrace(2000);
constexpr std::chrono::milliseconds kStopPoll(10);

// True when something accepts connections on 127.0.0.1:`port`. A local connect is answered at
// once, refused or accepted, so this never waits.
bool somethingListensOn(int port) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening =
        connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(descriptor);
    return listening;
}

}  // namespace

std::optional<int> LocalShowcase::localPortOf(const std::string& feedAddress) {
    for (const char* host : {"http://127.0.0.1:", "http://localhost:"}) {
        const std::string prefix = host;
        if (feedAddress.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::string port = feedAddress.substr(prefix.size());
        while (!port.empty() && port.back() == '/') {
            port.pop_back();
        }
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const int number = std::stoi(port);
        if (number < 1 || number > 65535) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

std::string LocalShowcase::programBesideThisOne() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const fs::path beside = executable.parent_path() / kProgramName;
    return fs::is_regular_file(beside, error) && access(beside.c_str(), X_OK) == 0 ? beside.string()
                                                                                   : std::string();
}

bool LocalShowcase::startIfSilent(const std::string& feedAddress, const std::string& program) {
    const std::optional<int> port = localPortOf(feedAddress);
    if (_child > 0 || !port || program.empty() || somethingListensOn(*port)) {
        return false;
    }
    // Everything the child needs is made before the fork: after it, only calls that are safe in
    // a copy of a threaded process.
    const std::string portText = std::to_string(*port);
    std::vector<std::string> arguments = {program, "--port", portText, "--bind", "127.0.0.1"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        if (quiet >= 0) {
            close(quiet);
        }
        return false;
    }
    if (child == 0) {
        // The server ends with the program even when the program is killed or crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        // Its "listening on" line is for a person who started it; its warnings still show.
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
        }
        const int input = open("/dev/null", O_RDONLY);
        if (input >= 0) {
            dup2(input, STDIN_FILENO);
        }
        // Nothing of the program's (its X connection, its GL driver's files) stays open in the server.
        close_range(3, ~0u, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (quiet >= 0) {
        close(quiet);
    }
    _child = child;
    std::fprintf(stderr, "velnorzui: started %s for the feeds at 127.0.0.1:%s\n", kProgramName,
                 portText.c_str());
    return true;
}

void LocalShowcase::stop() {
    if (_child <= 0) {
        return;
    }
    kill(_child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    while (waitpid(_child, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(_child, SIGKILL);
            waitpid(_child, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(kStopPoll);
    }
    _child = -1;
}

LocalShowcase::~LocalShowcase() {
    stop();
}

}  // namespace velnorzui
