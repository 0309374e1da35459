/*
 * Checks the probe that finds out whether an X display really answers before a deadline. A
 * loopback listener plays the display: one test lets it answer from a second thread, another
 * leaves it silent. The remaining test passes names that can't be used, or that lead to a closed
 * port, and looks at the wording of the refusal. In the tests with a listener, it must be bound
 * before its display name is used.
 */
#include "engine/platform/DisplayProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/ClosedPort.h"

namespace {

using engine::probeXDisplay;
using namespace std::chrono_literals;

// A TCP "display" on 127.0.0.1: X display N listens on port 6000 + N. The listener is bound to a
// free port; whether it answers is up to the test.
class Listener {
  public:
    Listener() {
        _descriptor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the zeroed address is 0, which lets the system pick a free one; getsockname
        // then reads back which it was. If a step fails, the port stays 0 and bound() reports it.
        if (bind(_descriptor, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(_descriptor, 4) == 0 &&
            getsockname(_descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            _port = ntohs(address.sin_port);
        }
    }
    ~Listener() { close(_descriptor); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::string display() const { return "127.0.0.1:" + std::to_string(_port - 6000); }
    bool bound() const { return _port > 6000; }
    // Accepts one connection, reads the connection set-up and sends one byte back, as any X
    // server answers (here: neither success nor failure, just an answer).
    void answerOnce() const {
        // Waits until somebody connects, so this has to run on another thread than the probe.
        const int connection = accept(_descriptor, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        char setup[12];
        // The fixed part of an X connection set-up is 12 bytes long. MSG_WAITALL waits for the
        // whole of it, even if it comes in pieces.
        if (recv(connection, setup, sizeof setup, MSG_WAITALL) == static_cast<ssize_t>(sizeof setup)) {
            const char reply = 0;
            // MSG_NOSIGNAL turns a probe that has already hung up into a failed send, where
            // SIGPIPE would end the test program.
            send(connection, &reply, 1, MSG_NOSIGNAL);
        }
        close(connection);
    }

  private:
    int _descriptor = -1;
    int _port = 0;
};

TEST(DisplayProbeTest, ADisplayThatAnswersIsTakenWhateverItSays) {
    Listener server;
    ASSERT_TRUE(server.bound());
    std::thread answering([&server] { server.answerOnce(); });
    const engine::DisplayAnswer answer = probeXDisplay(server.display(), 10s);
    // The thread uses the listener and has to be joined before either goes out of scope; a thread
    // still joinable when destroyed ends the program.
    answering.join();
    EXPECT_TRUE(answer.answered) << answer.problem;
}

TEST(DisplayProbeTest, ADisplayThatListensButNeverAnswersIsGivenUpAtTheDeadline) {
    Listener silent;
    ASSERT_TRUE(silent.bound());
    // Nobody accepts here, but the system completes the connection from the listen backlog. The
    // probe therefore gets through and waits for an answer that does not come.
    const engine::DisplayAnswer answer = probeXDisplay(silent.display(), 200ms);
    EXPECT_FALSE(answer.answered);
    EXPECT_NE(answer.problem.find("did not answer within 200 ms"), std::string::npos) << answer.problem;
}

TEST(DisplayProbeTest, NamesThatLeadNowhereAreRefusedAndShownSafely) {
    const int closed = testsupport::closedLoopbackPort();
    ASSERT_GT(closed, 6000);
    struct Case {
        std::string display;
        const char* problem;
    };
    // The first name is well formed and fails on connecting; the rest are refused as names.
    // Display 123456 would mean port 129456, past the highest port, 65535. In the last name the
    // escape and bell characters must be shown as question marks, so that printing the problem
    // can't send commands to a terminal.
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(closed - 6000), "nothing listens at 127.0.0.1:"},
        {"", "is not the name of a display"},
        {"nonsense", "\"nonsense\" is not the name of a display"},
        {":x", "is not the name of a display"},
        {":123456", "is not the name of a display"},
        {"\x1b]0;title\x07:1x", "\"?]0;title?:1x\" is not the name of a display"},
    };
    for (const Case& c : cases) {
        const engine::DisplayAnswer answer = probeXDisplay(c.display, 1s);
        EXPECT_FALSE(answer.answered) << c.display;
        EXPECT_NE(answer.problem.find(c.problem), std::string::npos) << answer.problem;
        EXPECT_EQ(answer.problem.find('\x1b'), std::string::npos) << answer.problem;
    }
}

}  // namespace
