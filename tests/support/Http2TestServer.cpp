/*
 * Prepares a temporary folder and log file, launches nghttpd on them as a child process and reads
 * the log to count sessions. The constructor makes the folder, addFile fills it, and start picks a
 * port, spawns the server and polls until a connection succeeds. A positive _pid means a child is
 * held: start then returns at once, and stop does nothing without one. An empty _directory marks a
 * failed setup, which makes addFile and start return false. The destructor stops the child before
 * it deletes the files it uses.
 */
#include "support/Http2TestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

constexpr auto kStartDeadline = std::chrono::seconds(10);

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on right now; the kernel picks it.
int freePort() {
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0) {
        return 0;
    }
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(socketFd);
    return port;
}

// Probes by connecting: the kernel refuses the connection while no socket listens on the port. The
// probe is closed at once, without a TLS handshake.
bool accepts(int port) {
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0) {
        return false;
    }
    sockaddr_in address = loopback(port);
    const bool connected = connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(socketFd);
    return connected;
}

}  // namespace

Http2TestServer::Http2TestServer(std::string certificateFile, std::string keyFile)
    : _certificateFile(std::move(certificateFile)), _keyFile(std::move(keyFile)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velnorzui-h2-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern holds the real folder name
    // only after success.
    if (mkdtemp(pattern.data()) != nullptr) {
        _directory = pattern;
        // The log lies beside the folder, not in it, so it is not among the served files and needs
        // its own removal in the destructor.
        _logFile = pattern + ".log";
    }
}

Http2TestServer::~Http2TestServer() {
    stop();
    // The error_code overloads report a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!_directory.empty()) {
        std::filesystem::remove_all(_directory, ignored);
        std::filesystem::remove(_logFile, ignored);
    }
}

bool Http2TestServer::isAvailable() {
    return access(kProgram, X_OK) == 0;
}

bool Http2TestServer::addFile(const std::string& path, const std::string& content) {
    if (_directory.empty()) {
        return false;
    }
    // The path is appended as it is, so it needs its leading slash. The stream creates no folders:
    // a nested path fails unless its folder exists.
    std::ofstream out(_directory + path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

bool Http2TestServer::start() {
    if (_pid > 0) {
        return true;
    }
    // Each launch picks a new port, so a URL built before a stop and a second start no longer
    // fits. Zero means that no port was found.
    _port = freePort();
    if (_directory.empty() || _port == 0 || !isAvailable()) {
        return false;
    }
    const std::string address = "--address=127.0.0.1";
    const std::string documents = "--htdocs=" + _directory;
    const std::string port = std::to_string(_port);
    // These pointers borrow from the strings above and from the members, which must stay alive
    // until posix_spawn returns. The list ends with a null pointer, as argv requires.
    std::vector<char*> arguments = {const_cast<char*>(kProgram),
                                    const_cast<char*>("--verbose"),
                                    const_cast<char*>(address.c_str()),
                                    const_cast<char*>(documents.c_str()),
                                    const_cast<char*>(port.c_str()),
                                    const_cast<char*>(_keyFile.c_str()),
                                    const_cast<char*>(_certificateFile.c_str()),
                                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the log at each launch, so sessionCount starts again from zero after a
    // restart.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, _logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Runs after the open, in the order added, so that stderr joins stdout in the log file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawn(&_pid, kProgram, &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        _pid = -1;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (!accepts(_port)) {
        int status = 0;
        // WNOHANG makes this a check without waiting: it returns the pid if the child has already
        // exited, so a server that fails at launch does not use up the whole deadline.
        if (waitpid(_pid, &status, WNOHANG) == _pid || std::chrono::steady_clock::now() > deadline) {
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Http2TestServer::stop() {
    if (_pid <= 0) {
        return;
    }
    kill(_pid, SIGTERM);
    int status = 0;
    // Waits for the child to exit and collects its status, so no zombie process stays behind.
    waitpid(_pid, &status, 0);
    _pid = -1;
}

std::string Http2TestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(_port) + path;
}

int Http2TestServer::sessionCount() const {
    // Every HTTP/2 session starts with the server's SETTINGS, logged as
    // "[id=N] [  0.001] send SETTINGS frame ..."; a connection that never got that far (such as the
    // readiness probe) does not count.
    static const std::string kSessionStart = "[id=";
    static const std::string kSettingsSent = "] send SETTINGS frame";
    std::ifstream log(_logFile);
    std::set<std::string> sessions;
    std::string line;
    while (std::getline(log, line)) {
        const std::size_t idEnd = line.find(']');
        if (line.compare(0, kSessionStart.size(), kSessionStart) == 0 && idEnd != std::string::npos &&
            line.find(kSettingsSent) != std::string::npos) {
            // A set counts an id once however many SETTINGS lines it logs. For "[id=3] [  0.001]
            // send SETTINGS frame" the first bracket closes at index 5, so one character from
            // index 4 is taken: "3".
            sessions.insert(line.substr(kSessionStart.size(), idEnd - kSessionStart.size()));
        }
    }
    return static_cast<int>(sessions.size());
}

}  // namespace testsupport
