// How the showcase server treats connections: kept open for any number of requests, never
// starved by idle or slow clients, answers held back on request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace showcase_testing;
using Clock = std::chrono::steady_clock;

// A feed of one small picture, made by hand: these tests are about connections, and a catalogue
// of fixed resources needs no publishing (nor the picture library's threads) before the server
// listens.
class SmallFeed {
  public:
    Catalogue feeds() const {
        Catalogue catalogue;
        const std::string picture = twoColourPicture(320, 240, PictureFormat::Png);
        catalogue.add("/r_small.json", {"application/json", "{\"widgets\": []}"});
        catalogue.add("/r_small/thumbnails/only.png", {"image/png", picture});
        catalogue.add("/r_small/pictures/only.png", {"image/png", picture});
        return catalogue;
    }
};

// A TCP connection to the server that sends what it is told and nothing more.
class RawConnection {
  public:
    explicit RawConnection(int port) {
        _socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected =
            _socket >= 0 && connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() {
        if (_socket >= 0) {
            close(_socket);
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return _connected; }
    bool send(const std::string& bytes) const {
        return ::send(_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

  private:
    int _socket = -1;
    bool _connected = false;
};

TEST(ShowcaseConnections, OneConnectionServesAnyNumberOfRequests) {
    SmallFeed feed;
    RunningShowcase server(feed.feeds());
    auto client = server.client();
    client->set_keep_alive(true);
    const int requests = 40;
    for (int index = 0; index < requests; ++index) {
        auto response = client->Get(index % 2 == 0 ? "/r_small.json" : "/r_small/thumbnails/only.png");
        ASSERT_TRUE(response) << index;
        ASSERT_EQ(response->status, 200) << index;
    }
    ServerStatistics counts = server.statistics();
    EXPECT_EQ(counts.connections, 1u) << "the connection stays open past any request limit";
    EXPECT_EQ(counts.requests, static_cast<std::uint64_t>(requests));
}

// Headers and a small body are two writes; were the second one held until the client acknowledged
// the first, each answer would wait out the client's delayed acknowledgement (40 ms at least).
TEST(ShowcaseConnections, AnswersOnAKeptAliveConnectionAreNotHeldForAcknowledgements) {
    SmallFeed feed;
    RunningShowcase server(feed.feeds());
    auto client = server.client();
    client->set_keep_alive(true);
    ASSERT_TRUE(client->Get("/r_small.json"));
    const int requests = 25;
    const auto started = Clock::now();
    for (int index = 0; index < requests; ++index) {
        auto response = client->Get("/r_small/thumbnails/only.png");
        ASSERT_TRUE(response && response->status == 200) << index;
    }
    EXPECT_LT(Clock::now() - started, requests * std::chrono::milliseconds(40));
    EXPECT_EQ(server.statistics().connections, 1u);
}

TEST(ShowcaseConnections, IdleAndSlowClientsDoNotKeepANewRequestWaiting) {
    SmallFeed feed;
    RunningShowcase server(feed.feeds());
    // Half of them never send a byte, the other half stop in the middle of their request line;
    // each holds the connection open until the server's keep-alive or read timeout (5 s).
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int index = 0; index < 64; ++index) {
        stalled.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(stalled.back()->connected()) << index;
        if (index % 2 == 1) {
            ASSERT_TRUE(stalled.back()->send("GET /r_small.json HT"));
        }
    }
    // Every stalled connection has been accepted before the new request is made.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (server.statistics().connections < stalled.size() && Clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(server.statistics().connections, stalled.size());

    auto client = server.client();
    // Well under the 5 s a stalled connection may hold its thread: a server that served the
    // connections from a few threads in turn would not answer in time.
    client->set_read_timeout(3, 0);
    const auto asked = Clock::now();
    auto response = client->Get("/r_small.json");
    ASSERT_TRUE(response) << "no answer while 64 connections are stalled";
    EXPECT_EQ(response->status, 200);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3));
    stalled.clear();
}

TEST(ShowcaseConnections, AResponseDelayHoldsBackEveryAnswerButNotTheOthers) {
    SmallFeed feed;
    const auto delay = std::chrono::milliseconds(300);
    RunningShowcase server(feed.feeds(), delay);
    for (const char* path : {"/r_small.json", "/r_small/pictures/only.png", "/nothing-here"}) {
        const auto asked = Clock::now();
        auto response = server.client()->Get(path);
        ASSERT_TRUE(response) << path;
        EXPECT_GE(Clock::now() - asked, delay) << path;
    }
    // Answers held back at the same time wait side by side, not one after the other.
    const auto asked = Clock::now();
    std::vector<std::future<bool>> answers;
    for (int index = 0; index < 8; ++index) {
        answers.push_back(std::async(std::launch::async, [&server] {
            auto response = server.client()->Get("/r_small/thumbnails/only.png");
            return response && response->status == 200;
        }));
    }
    for (auto& answer : answers) {
        EXPECT_TRUE(answer.get());
    }
    EXPECT_LT(Clock::now() - asked, 8 * delay);
}

}  // namespace
