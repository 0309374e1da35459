/*
 * Runs the HTTP client with its disk cache and curl transport against a real local server. A test
 * sets up an answer on the server, starts a client over a temporary cache folder, sends a request
 * and steps until the expected number of outcomes has been recorded. Starting a second client over
 * the same folder plays a restart of the program, so what it still knows must come from disk.
 * Outcomes add up over the whole test, so after a restart the wait is for two.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "HttpClientFixture.h"
#include "engine/network/CachingTransport.h"
#include "engine/network/CurlMultiTransport.h"
#include "engine/network/DiskCache.h"
#include "support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using engine::network::CachingTransport;
using engine::network::CurlMultiTransport;
using engine::network::DiskCache;
using httptest::HttpClient;
using httptest::HttpRequest;
using httptest::HttpResponse;
using testsupport::TestHttpServer;

// Compresses the text in one call into the gzip format, for the server to send as a ready-made
// body.
std::string gzipped(const std::string& text) {
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class HttpCacheOverSocketsTest : public httptest::HttpClientFixture {
  protected:
    void SetUp() override {
        HttpClientFixture::SetUp();
        ASSERT_TRUE(server.start());
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X
        // characters in place with the name it chose.
        char pattern[] = "/tmp/velnorzui-http-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The fixture is torn down first, and only then is the cache's folder deleted.
        HttpClientFixture::TearDown();
        fs::remove_all(folder);
    }
    // A client as the program makes it, over a cache in the test's folder; a second call is a
    // second start of the program.
    void startClient() {
        // The caching transport takes ownership of both the network transport and the disk cache.
        HttpClient::createInstance(std::make_unique<CachingTransport>(std::make_unique<CurlMultiTransport>(),
                                                                      std::make_unique<DiskCache>(folder)));
    }

    TestHttpServer server;
    std::string folder;
};

TEST_F(HttpCacheOverSocketsTest, ASecondStartRevalidatesAndTheServerSendsNoBody) {
    const std::string document(20000, 'd');
    server.serve("/feed.json", document, "application/json");
    server.addResponseHeader("/feed.json", "ETag", "\"feed-1\"");
    // With no-cache an answer may be stored but must be checked with the server before each use,
    // so the second start has to send a request.
    server.addResponseHeader("/feed.json", "Cache-Control", "no-cache");
    startClient();
    get(server.url("/feed.json"));
    ASSERT_TRUE(stepUntilOutcomes(1));
    ASSERT_TRUE(outcomes[0].succeed) << outcomes[0].error;

    startClient();
    get(server.url("/feed.json"));
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_TRUE(outcomes[1].succeed) << outcomes[1].error;
    // The caller sees an ordinary 200 with the full 20000 bytes. The two hits and the
    // If-None-Match header show that the server was asked with the stored tag.
    EXPECT_EQ(outcomes[1].code, 200);
    EXPECT_EQ(outcomes[1].body, document);
    EXPECT_EQ(server.hits("/feed.json"), 2);
    const auto headers = server.lastRequestHeaders("/feed.json");
    const auto validator = headers.find("If-None-Match");
    ASSERT_NE(validator, headers.end());
    EXPECT_EQ(validator->second, "\"feed-1\"");
}

TEST_F(HttpCacheOverSocketsTest, AStoppedServerLeavesTheOfflineCopy) {
    server.serve("/feed.json", "the feed", "application/json");
    server.addResponseHeader("/feed.json", "ETag", "\"1\"");
    startClient();
    get(server.url("/feed.json"));
    ASSERT_TRUE(stepUntilOutcomes(1));
    // The address is taken while the server still runs, since the request is sent after the stop.
    const std::string url = server.url("/feed.json");
    server.stop();

    startClient();
    // Built by hand because the callback must also read the time of the offline copy. It does so
    // before recording the outcome, so the value is set once the wait below ends.
    auto* request = new HttpRequest();
    request->setUrl(url);
    request->setRequestType(HttpRequest::Type::GET);
    std::int64_t offlineTime = 0;
    request->setResponseCallback([this, &offlineTime](HttpClient*, HttpResponse* response) {
        offlineTime = response->getOfflineCopyTime();
        record(response);
    });
    client()->send(request);
    request->release();
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_TRUE(outcomes[1].succeed);
    EXPECT_EQ(outcomes[1].body, "the feed");
    EXPECT_NE(offlineTime, 0);
}

TEST_F(HttpCacheOverSocketsTest, CompressedAnswersArriveDecoded) {
    const std::string document = std::string(5000, '{') + "compressible" + std::string(5000, '}');
    server.serve("/doc.json", gzipped(document), "application/json");
    server.addResponseHeader("/doc.json", "Content-Encoding", "gzip");
    startClient();
    get(server.url("/doc.json"));
    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_TRUE(outcomes[0].succeed) << outcomes[0].error;
    EXPECT_EQ(outcomes[0].body, document);
    const auto headers = server.lastRequestHeaders("/doc.json");
    const auto accepted = headers.find("Accept-Encoding");
    ASSERT_NE(accepted, headers.end());
    // The client must offer gzip itself, as a server may otherwise not compress.
    EXPECT_NE(accepted->second.find("gzip"), std::string::npos);
}

}  // namespace
