// How the showcase server treats connections: kept open for any number of requests, never
// starved by idle or slow clients, answers held back on request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <zlib.h>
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
    // What the server sends until it closes the connection or `patience` passes.
    std::string receive(std::chrono::seconds patience) const {
        const timeval wait{static_cast<time_t>(patience.count()), 0};
        setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string received;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::recv(_socket, buffer, sizeof buffer, 0);
            if (count <= 0) {
                return received;
            }
            received.append(buffer, static_cast<size_t>(count));
        }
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

TEST(ShowcaseConnections, AFloodOfHeaderLinesIsAnswered431) {
    SmallFeed feed;
    RunningShowcase server(feed.feeds());
    RawConnection flood(server.port());
    ASSERT_TRUE(flood.connected());
    ASSERT_TRUE(flood.send("GET /r_small.json HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // Short lines, each well within any line limit, far more of them than a request head needs.
    std::string lines;
    for (int index = 0; index < 4000; ++index) {
        lines += "X-" + std::to_string(index) + ": y\r\n";
    }
    flood.send(lines);  // the server may close its side before all of it is taken
    const std::string answer = flood.receive(std::chrono::seconds(10));
    EXPECT_EQ(answer.rfind("HTTP/1.1 431", 0), 0u) << answer.substr(0, 80);
    auto ordinary = server.client()->Get("/r_small.json");
    ASSERT_TRUE(ordinary);
    EXPECT_EQ(ordinary->status, 200);
}

TEST(ShowcaseConnections, IdleAndTricklingCrowdsDoNotStopAnOrdinaryRequest) {
    SmallFeed feed;
    RunningShowcase server(feed.feeds());
    constexpr int kIdle = 200;
    constexpr int kTrickling = 100;
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int index = 0; index < kIdle + kTrickling; ++index) {
        crowd.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(crowd.back()->connected()) << index;
    }
    const std::string head = "GET /r_small.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    // The trickling ones send their heads a byte at a time, a round of bytes between requests.
    for (std::size_t round = 0; round < 3; ++round) {
        for (int index = kIdle; index < kIdle + kTrickling; ++index) {
            crowd[static_cast<size_t>(index)]->send(head.substr(round, 1));
        }
        auto client = server.client();
        client->set_read_timeout(5, 0);
        const auto asked = Clock::now();
        auto response = client->Get("/r_small.json");
        ASSERT_TRUE(response) << "no answer in round " << round;
        EXPECT_EQ(response->status, 200);
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
    }
}

std::string gunzip(const std::string& compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return {};
    }
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

// The answer to one request written by hand, so no client library decodes or adds anything.
std::pair<std::string, std::string> headAndBody(int port, const std::string& path,
                                                const std::string& headers) {
    RawConnection connection(port);
    connection.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                    "\r\n");
    const std::string answer = connection.receive(std::chrono::seconds(10));
    const std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) {
        return {answer, {}};
    }
    return {answer.substr(0, end + 2), answer.substr(end + 4)};
}

std::string headerValue(const std::string& head, const std::string& name) {
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

TEST(ShowcaseConnections, AnswersCarryValidatorsAndConditionalRequestsGet304) {
    SmallFeed feed;
    RunningShowcase server(feed.feeds());
    for (const char* path : {"/r_small.json", "/r_small/pictures/only.png"}) {
        const auto [head, body] = headAndBody(server.port(), path, "");
        ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << path << ": " << head;
        const std::string etag = headerValue(head, "ETag");
        const std::string modified = headerValue(head, "Last-Modified");
        EXPECT_EQ(etag.front(), '"') << path;
        EXPECT_FALSE(modified.empty()) << path;
        EXPECT_FALSE(headerValue(head, "Cache-Control").empty()) << path;
        struct Conditional {
            std::string header;
            const char* status;
        };
        const Conditional conditionals[] = {
            {"If-None-Match: " + etag + "\r\n", "HTTP/1.1 304"},
            {"If-None-Match: \"other\", W/" + etag + "\r\n", "HTTP/1.1 304"},
            {"If-None-Match: \"other\"\r\n", "HTTP/1.1 200"},
            {"If-Modified-Since: " + modified + "\r\n", "HTTP/1.1 304"},
            {"If-Modified-Since: Thu, 01 Jan 1998 00:00:00 GMT\r\n", "HTTP/1.1 200"},
            {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", "HTTP/1.1 200"},
        };
        for (const Conditional& conditional : conditionals) {
            const auto [answer, rest] = headAndBody(server.port(), path, conditional.header);
            EXPECT_EQ(answer.rfind(conditional.status, 0), 0u) << path << " " << conditional.header << answer;
            if (answer.rfind("HTTP/1.1 304", 0) == 0) {
                EXPECT_TRUE(rest.empty());
                EXPECT_EQ(headerValue(answer, "ETag"), etag);
            }
        }
    }
}

TEST(ShowcaseConnections, DocumentsAreCompressedForClientsThatAcceptItAndPicturesSentInRanges) {
    SmallFeed feed;
    Catalogue catalogue = feed.feeds();
    const std::string document = "{\"widgets\": [" + std::string(4000, ' ') + "]}";
    catalogue.add("/large.json", {"application/json", document});
    RunningShowcase server(std::move(catalogue));

    const auto [plainHead, plain] = headAndBody(server.port(), "/large.json", "");
    EXPECT_TRUE(headerValue(plainHead, "Content-Encoding").empty());
    EXPECT_EQ(plain, document);
    const auto [zippedHead, zipped] =
        headAndBody(server.port(), "/large.json", "Accept-Encoding: br, gzip\r\n");
    EXPECT_EQ(headerValue(zippedHead, "Content-Encoding"), "gzip");
    EXPECT_EQ(headerValue(zippedHead, "Vary"), "Accept-Encoding");
    EXPECT_NE(headerValue(zippedHead, "ETag"), headerValue(plainHead, "ETag"));
    EXPECT_LT(zipped.size() * 3, document.size());
    EXPECT_EQ(gunzip(zipped), document);
    const auto [refusedHead, refused] =
        headAndBody(server.port(), "/large.json", "Accept-Encoding: gzip;q=0\r\n");
    EXPECT_TRUE(headerValue(refusedHead, "Content-Encoding").empty());

    const std::string picture = server.catalogue().find("/r_small/pictures/only.png")->body;
    const auto [rangeHead, part] =
        headAndBody(server.port(), "/r_small/pictures/only.png", "Range: bytes=4-11\r\n");
    EXPECT_EQ(rangeHead.rfind("HTTP/1.1 206", 0), 0u) << rangeHead;
    EXPECT_EQ(headerValue(rangeHead, "Content-Range"), "bytes 4-11/" + std::to_string(picture.size()));
    EXPECT_EQ(part, picture.substr(4, 8));
    const auto [pastHead, past] =
        headAndBody(server.port(), "/r_small/pictures/only.png", "Range: bytes=999999-\r\n");
    EXPECT_EQ(pastHead.rfind("HTTP/1.1 416", 0), 0u) << pastHead;
}

}  // namespace
