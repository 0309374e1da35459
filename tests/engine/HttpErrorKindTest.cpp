// What kind of failure ended a transfer, as the program tells its user: judged on real transfers
// against servers on 127.0.0.1 that the test starts (and a port it bound and closed), and for the
// libcurl results no local server can bring about.
#include <cerrno>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/HttpClientFixture.h"
#include "engine/network/CurlErrorKind.h"
#include "support/ClosedPort.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

namespace {

using namespace httptest;
using engine::network::errorKindOf;
using engine::network::HttpErrorKind;
using testsupport::TestCertificates;
using testsupport::TestHttpServer;

// Finds out which error kind a response reports for each way a transfer can end, and checks the
// mapping from libcurl results directly where no transfer can produce them. The helper sends one
// GET and steps the scheduler until its callback has stored the kind, so a test's requests run one
// after another. Tests with a server of their own destroy the client before stopping it, because
// that server is a local object and is gone by the time the fixture is torn down.
class HttpErrorKindTest : public HttpClientFixture {
  protected:
    // GETs `url` and returns the kind of the response once it is delivered.
    HttpErrorKind kindOf(const std::string& url) {
        // Empty means that no response has come yet, which None could not express, as None is
        // itself a valid result.
        std::optional<HttpErrorKind> kind;
        auto* request = new HttpRequest();
        request->setUrl(url);
        request->setRequestType(HttpRequest::Type::GET);
        request->setResponseCallback(
            [&kind](HttpClient*, HttpResponse* response) { kind = response->getErrorKind(); });
        client()->send(request);
        request->release();
        // An ASSERT cannot be used in a function that returns a value. On a timeout this check
        // fails the test, even when the None returned below is the kind the caller expected.
        EXPECT_TRUE(stepUntil([&kind] { return kind.has_value(); })) << url;
        return kind.value_or(HttpErrorKind::None);
    }
};

struct ServedCase {
    const char* path;
    HttpErrorKind kind;
};

TEST_F(HttpErrorKindTest, EachWayATransferEndsHasItsKind) {
    TestHttpServer server;
    server.serve("/doc.json", "{}", "application/json");
    server.serve("/broken", "<html>broken</html>", "text/html", 500);
    ASSERT_TRUE(server.start());
    // The cap of 1 MiB is what turns the huge chunked body into TooLarge.
    client()->setMaxResponseSize(1024 * 1024);
    // A server that stops sending is given up after a second instead of ten.
    client()->setLowSpeedLimit(1024, 1);

    // A redirect that was followed to a good page is no error, so it gives None. The 404 and the
    // 500 share one kind, while a connection reset partway and one that hangs are told apart as
    // NoAnswer and TimedOut.
    const ServedCase cases[] = {
        {"/doc.json", HttpErrorKind::None},
        {TestHttpServer::kMovedPath, HttpErrorKind::None},
        {TestHttpServer::kNotFoundPath, HttpErrorKind::HttpStatus},
        {"/broken", HttpErrorKind::HttpStatus},
        {TestHttpServer::kResetPath, HttpErrorKind::NoAnswer},
        {TestHttpServer::kHangPath, HttpErrorKind::TimedOut},
        {TestHttpServer::kRedirectLoopPath, HttpErrorKind::TooManyRedirects},
        {TestHttpServer::kRedirectToFilePath, HttpErrorKind::NotAllowed},
        {TestHttpServer::kHugeChunkedPath, HttpErrorKind::TooLarge},
    };
    for (const ServedCase& c : cases) {
        EXPECT_EQ(kindOf(server.url(c.path)), c.kind) << c.path;
    }
    HttpClient::destroyInstance();
    server.stop();
}

TEST_F(HttpErrorKindTest, ARefusedConnectionIsToldFromOneThatFellSilent) {
    const int port = testsupport::closedLoopbackPort();
    // A result that is not positive is no usable port, and the URL below would then test something
    // else.
    ASSERT_GT(port, 0);
    EXPECT_EQ(kindOf("http://127.0.0.1:" + std::to_string(port) + "/doc.json"),
              HttpErrorKind::ConnectionRefused);
}

// The certificate does name the address being asked, so its signer is the only reason to refuse
// it. The client is given no authority file here.
TEST_F(HttpErrorKindTest, AnUntrustedCertificateIsASecureConnectionFailure) {
    std::unique_ptr<TestCertificates> certificates =
        TestCertificates::create("IP:127.0.0.1", TestCertificates::Signer::Itself);
    ASSERT_NE(certificates, nullptr);
    TestHttpServer server(certificates->certificateFile(), certificates->keyFile());
    server.serve("/doc.json", "{}", "application/json");
    ASSERT_TRUE(server.start());
    EXPECT_EQ(kindOf(server.url("/doc.json")), HttpErrorKind::SecureConnection);
    HttpClient::destroyInstance();
    server.stop();
}

TEST_F(HttpErrorKindTest, ARequestOfAnotherTypeIsNotAllowed) {
    std::optional<HttpErrorKind> kind;
    auto* request = new HttpRequest();
    // The expected kind is NotAllowed and not a connection error, so the request type has to be
    // judged before any connection to this address is tried.
    request->setUrl("http://127.0.0.1:1/doc.json");
    request->setResponseCallback(
        [&kind](HttpClient*, HttpResponse* response) { kind = response->getErrorKind(); });
    client()->send(request);
    request->release();
    ASSERT_TRUE(stepUntil([&kind] { return kind.has_value(); }));
    EXPECT_EQ(*kind, HttpErrorKind::NotAllowed);
}

// Calls the mapping function alone, with neither client nor server. CURLE_OUT_OF_MEMORY stands for
// results that have no kind of their own and end up as Other.
TEST(CurlErrorKindTest, ResultsNoLocalServerBringsAboutAreSortedToo) {
    const std::pair<CURLcode, HttpErrorKind> cases[] = {
        {CURLE_OK, HttpErrorKind::None},
        {CURLE_COULDNT_RESOLVE_HOST, HttpErrorKind::HostNotFound},
        {CURLE_COULDNT_CONNECT, HttpErrorKind::NoAnswer},
        {CURLE_OPERATION_TIMEDOUT, HttpErrorKind::TimedOut},
        {CURLE_GOT_NOTHING, HttpErrorKind::NoAnswer},
        {CURLE_PEER_FAILED_VERIFICATION, HttpErrorKind::SecureConnection},
        {CURLE_SSL_CONNECT_ERROR, HttpErrorKind::SecureConnection},
        {CURLE_FILESIZE_EXCEEDED, HttpErrorKind::TooLarge},
        {CURLE_TOO_MANY_REDIRECTS, HttpErrorKind::TooManyRedirects},
        {CURLE_UNSUPPORTED_PROTOCOL, HttpErrorKind::NotAllowed},
        {CURLE_OUT_OF_MEMORY, HttpErrorKind::Other},
    };
    for (const auto& [result, kind] : cases) {
        EXPECT_EQ(errorKindOf(result), kind) << curl_easy_strerror(result);
    }
    // The system error refines a failed connection: ECONNREFUSED gives ConnectionRefused, while
    // EHOSTUNREACH stays NoAnswer, the same kind the table expects when no system error is passed.
    EXPECT_EQ(errorKindOf(CURLE_COULDNT_CONNECT, ECONNREFUSED), HttpErrorKind::ConnectionRefused);
    EXPECT_EQ(errorKindOf(CURLE_COULDNT_CONNECT, EHOSTUNREACH), HttpErrorKind::NoAnswer);
}

}  // namespace
