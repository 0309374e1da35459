/*
 * Finds out whether an X server answers at a display name, without using Xlib. The name is split
 * into host and number, a local or TCP socket is connected, the set-up request is sent, and a
 * single byte in return counts as an answer. Connecting and waiting for the reply draw on one
 * shared end time, so a slow connection leaves less time for the reply. The open functions hand
 * over a connected descriptor or -1, and the probe closes it.
 */
#include "engine/platform/DisplayProbe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// The X connection set-up with no authorisation: byte order, protocol 11.0, empty name and data.
constexpr unsigned char kConnectionSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int kFirstTcpPort = 6000;

struct Parsed {
    std::string host;
    std::string number;
};

// Splits at the last colon, so a host may contain colons itself: "box:10.0" gives host "box" and
// number "10", with the screen after the dot dropped. At most five digits are accepted, which
// keeps the later stoi in range and the socket path short.
bool parse(const std::string& display, Parsed& parsed) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    parsed.host = display.substr(0, colon);
    const std::size_t dot = display.find('.', colon);
    parsed.number = display.substr(colon + 1, dot == std::string::npos ? std::string::npos : dot - colon - 1);
    return !parsed.number.empty() && parsed.number.size() < 6 &&
           parsed.number.find_first_not_of("0123456789") == std::string::npos;
}

// The display's name as it may be printed: it comes from the environment, so anything but
// printable ASCII is shown as '?'.
std::string shownName(const std::string& display) {
    std::string shown = display;
    for (char& c : shown) {
        // Bytes above 0x7F are caught whether char is signed (negative, so below 0x20) or unsigned
        // (above 0x7E).
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return shown;
}

// Clamped to 0 because poll takes a negative timeout as waiting without limit; at 0 it checks once
// and returns.
int millisecondsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Connects `descriptor` (non-blocking) to `address` by the deadline.
bool connectBy(int descriptor, const sockaddr* address, socklen_t length, Clock::time_point end) {
    if (connect(descriptor, address, length) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    // A connection in progress turns writable when it has succeeded and also when it has failed,
    // so SO_ERROR has to be read to tell the two apart.
    pollfd waiting{descriptor, POLLOUT, 0};
    if (poll(&waiting, 1, millisecondsLeft(end)) != 1) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

int openLocal(const std::string& number, Clock::time_point end) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The abstract name first, as Xlib does, then the file.
    for (const bool abstract : {true, false}) {
        const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            return -1;
        }
        // Zeroing supplies both the leading NUL that marks an abstract name and the trailing NUL
        // that ends a file path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        // An abstract name is exactly as long as this length says, so padding must not be counted.
        // For number "0" the path has 17 characters: the abstract form adds its leading NUL, the
        // file form its trailing one.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                   (abstract ? 0 : 1));
        if (connectBy(descriptor, reinterpret_cast<const sockaddr*>(&address), length, end)) {
            return descriptor;
        }
        close(descriptor);
    }
    return -1;
}

int openTcp(const std::string& host, const std::string& number, Clock::time_point end) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Display 1 is reached at port 6001.
    const std::string port = std::to_string(kFirstTcpPort + std::stoi(number));
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        return -1;
    }
    int connected = -1;
    // Tries the addresses in the order the lookup gave them until one connects. They share the
    // deadline, so time spent on one is missing for the next.
    for (addrinfo* candidate = found; candidate != nullptr && connected < 0; candidate = candidate->ai_next) {
        const int descriptor =
            socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            continue;
        }
        if (connectBy(descriptor, candidate->ai_addr, candidate->ai_addrlen, end)) {
            connected = descriptor;
        } else {
            close(descriptor);
        }
    }
    freeaddrinfo(found);
    return connected;
}

}  // namespace

DisplayAnswer probeXDisplay(const std::string& display, std::chrono::milliseconds deadline) {
    Parsed parsed;
    if (!parse(display, parsed)) {
        return {false, "\"" + shownName(display) + "\" is not the name of a display"};
    }
    const Clock::time_point end = Clock::now() + deadline;
    const bool local = parsed.host.empty() || parsed.host == "unix";
    const int descriptor = local ? openLocal(parsed.number, end) : openTcp(parsed.host, parsed.number, end);
    if (descriptor < 0) {
        return {false, "nothing listens at " + shownName(display)};
    }
    DisplayAnswer answer;
    // MSG_NOSIGNAL makes a closed connection show up as a failed send instead of a SIGPIPE, which
    // would end the process by default.
    if (send(descriptor, kConnectionSetup, sizeof kConnectionSetup, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof kConnectionSetup)) {
        answer.problem = "the display " + shownName(display) + " closed the connection";
    } else {
        pollfd waiting{descriptor, POLLIN, 0};
        unsigned char reply = 0;
        // The byte's value is not examined, so a server that refuses the unauthorised set-up still
        // counts as answering.
        if (poll(&waiting, 1, millisecondsLeft(end)) == 1 && recv(descriptor, &reply, 1, 0) == 1) {
            answer.answered = true;
        } else {
            answer.problem = "the display " + shownName(display) + " did not answer within " +
                             std::to_string(deadline.count()) + " ms";
        }
    }
    close(descriptor);
    return answer;
}

}  // namespace engine
