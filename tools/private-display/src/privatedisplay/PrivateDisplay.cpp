/*
 * Runs an Xvfb child process and ties its life to a PrivateDisplay object. start forks; the child
 * asks to die with its parent, wires up its descriptors and becomes the server, while the parent
 * waits on a pipe for the display number. A start that fails adds the server's own log to the
 * error and stops the child. The destructor ends a running server through the same stopServer.
 */
#include "privatedisplay/PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace privatedisplay {

namespace {

using Clock = std::chrono::steady_clock;

// How long a server gets to end on SIGTERM before it is killed.
constexpr std::chrono::seconds kStopGrace(10);

// The server's own complaints, kept in an unlinked temporary file so that a failed start can say
// why without leaving anything behind.
int openScratchLog() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/velnorzui-xvfb-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
        unlink(path.data());
    }
    return fd;
}

std::string readAll(int fd) {
    std::string text;
    // The server writes through a copy of this descriptor and the two share one file position, so
    // without the rewind the read would begin behind its output.
    if (fd < 0 || lseek(fd, 0, SEEK_SET) < 0) {
        return text;
    }
    char buffer[512];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// Asks with SIGTERM, looks every 10 ms whether the child has ended, and turns to SIGKILL after
// kStopGrace. Each way out through waitpid also reaps the child, so no zombie stays behind.
void stopServer(pid_t server) {
    kill(server, SIGTERM);
    const Clock::time_point deadline = Clock::now() + kStopGrace;
    while (Clock::now() < deadline) {
        const pid_t done = waitpid(server, nullptr, WNOHANG);
        // An error other than EINTR means there is no such child left to wait for.
        if (done == server || (done < 0 && errno != EINTR)) {
            return;
        }
        usleep(10 * 1000);
    }
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
}

// Reads the display number the server writes once it accepts clients: digits and a newline.
bool readDisplayNumber(int fd, double timeoutSeconds, std::string& number, std::string& error) {
    // One fixed deadline for the whole wait, so that interrupted polls and partial reads cannot
    // stretch it.
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(timeoutSeconds));
    // The number may come in pieces, such as "1" and then "2\n"; only the newline shows that it is
    // complete.
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            error = "Xvfb reported no display number in time";
            return false;
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;  // the deadline check above ends the wait
        }
        char buffer[16];
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero is end of file, which comes only once every copy of the write end is closed; the
        // caller must therefore have closed its own.
        if (count <= 0) {
            error = "Xvfb ended before it reported a display";
            return false;
        }
        number.append(buffer, static_cast<std::size_t>(count));
    }
    number.pop_back();
    // A lone newline leaves nothing and is refused, as is anything with a character other than a
    // digit.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        error = "Xvfb reported a display number that is not one: " + number;
        return false;
    }
    return true;
}

}  // namespace

bool dieWithParent(pid_t parent) {
    // Linux sends this signal when the thread that forked ends, so start belongs on a thread that
    // outlives the display.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        return false;
    }
    // A parent that died before prctl took effect sends no signal, but the child then has a new
    // parent, which this comparison shows.
    return getppid() == parent;
}

std::unique_ptr<PrivateDisplay> PrivateDisplay::start(const Options& options, std::string& error) {
    int pipeEnds[2];
    // Both ends close on exec; the child lifts that for the write end alone.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return nullptr;
    }
    const int log = openScratchLog();
    // Built before the fork because the child must not allocate.
    const std::string displayFd = std::to_string(pipeEnds[1]);
    // Taken before the fork, since in the child getppid may already name another process.
    const pid_t parent = getpid();
    const pid_t server = fork();
    if (server < 0) {
        error = std::string("no fork: ") + std::strerror(errno);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (log >= 0) {
            close(log);
        }
        return nullptr;
    }
    if (server == 0) {
        if (!dieWithParent(parent)) {
            _exit(127);
        }
        // Only the write end stays open across exec, under the number given to -displayfd.
        fcntl(pipeEnds[1], F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        // Without a log the server's output is dropped, and the start still goes ahead.
        dup2(log >= 0 ? log : devNull, STDOUT_FILENO);
        dup2(log >= 0 ? log : devNull, STDERR_FILENO);
        // A signal group of its own: a terminal's Ctrl-C reaches the command, which ends us.
        setpgid(0, 0);
        execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", options.screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Nothing that allocates between fork and exec (or _exit).
        static const char kComplaint[] = "cannot run Xvfb: is it installed?\n";
        (void)!write(STDERR_FILENO, kComplaint, sizeof(kComplaint) - 1);
        _exit(127);
    }
    // With this copy open, a server that dies early would look like a slow one until the timeout.
    close(pipeEnds[1]);
    std::string number;
    const bool reported = readDisplayNumber(pipeEnds[0], options.startTimeoutSeconds, number, error);
    close(pipeEnds[0]);
    if (!reported) {
        // The log has no name left to open it by, so it has to be read before its descriptor is
        // closed.
        const std::string complaint = readAll(log);
        if (!complaint.empty()) {
            error += ":\n" + complaint;
        }
        if (log >= 0) {
            close(log);
        }
        stopServer(server);
        return nullptr;
    }
    if (log >= 0) {
        close(log);
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<PrivateDisplay>(new PrivateDisplay(server, ":" + number));
}

PrivateDisplay::~PrivateDisplay() {
    // May block for as long as kStopGrace before the server is killed.
    stopServer(_server);
}

}  // namespace privatedisplay
