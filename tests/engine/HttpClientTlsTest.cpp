// https as people meet it: the client verifies the server's certificate and host name, trusts a
// private authority only when it is handed one, and negotiates HTTP/2 where the server offers it.
// Every certificate is made while the test runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/HttpClientFixture.h"
#include "support/Http2TestServer.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

namespace {

using namespace httptest;
using testsupport::Http2TestServer;
using testsupport::TestCertificates;
using testsupport::TestHttpServer;

constexpr const char* kDocument = R"({"widgets": []})";
constexpr TestCertificates::Signer kAuthority = TestCertificates::Signer::Authority;
constexpr TestCertificates::Signer kItself = TestCertificates::Signer::Itself;

struct TlsCase {
    const char* name;
    // Hosts the server's certificate names.
    const char* subjectAltName;
    TestCertificates::Signer signer;
    bool trustTheAuthority;
    bool accepted;
};

void PrintTo(const TlsCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class HttpClientTlsTest : public HttpClientFixture, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(HttpClientTlsTest, OnlyAVerifiedCertificateForTheHostIsAccepted) {
    const TlsCase& c = GetParam();
    std::unique_ptr<TestCertificates> certificates = TestCertificates::create(c.subjectAltName, c.signer);
    ASSERT_NE(certificates, nullptr);
    TestHttpServer server(certificates->certificateFile(), certificates->keyFile());
    server.serve("/doc.json", kDocument, "application/json");
    ASSERT_TRUE(server.start());
    if (c.trustTheAuthority) {
        client()->setCaCertificateFile(certificates->caFile());
    }

    get(server.url("/doc.json"));
    ASSERT_TRUE(stepUntilOutcomes(1));
    const Outcome& outcome = outcomes[0];
    EXPECT_EQ(outcome.succeed, c.accepted) << outcome.error;
    if (c.accepted) {
        EXPECT_EQ(outcome.code, 200);
        EXPECT_EQ(outcome.body, kDocument);
        EXPECT_EQ(server.hits("/doc.json"), 1);
    } else {
        // Refused during the handshake: like any failed fetch, and nothing was asked of the server.
        EXPECT_FALSE(outcome.error.empty());
        EXPECT_TRUE(outcome.body.empty());
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(server.hits("/doc.json"), 0);
    }
    HttpClient::destroyInstance();
    server.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpClientTlsTest,
    ::testing::Values(
        TlsCase{"UnknownAuthorityIsRefused", "IP:127.0.0.1", kAuthority, false, false},
        TlsCase{"TrustedAuthorityIsAccepted", "IP:127.0.0.1", kAuthority, true, true},
        TlsCase{"SelfSignedIsRefused", "IP:127.0.0.1", kItself, false, false},
        TlsCase{"SelfSignedHandedToTheClientIsAccepted", "IP:127.0.0.1", kItself, true, true},
        TlsCase{"CertificateForAnotherHostIsRefused", "DNS:elsewhere.test", kAuthority, true, false},
        TlsCase{"NameOnlyForLocalhostIsRefusedForTheAddress", "DNS:localhost", kAuthority, true, false}),
    [](const ::testing::TestParamInfo<TlsCase>& caseInfo) { return std::string(caseInfo.param.name); });

class HttpClientHttp2Test : public HttpClientFixture {};

TEST_F(HttpClientHttp2Test, TransfersToAnHttp2ServerShareOneMultiplexedConnection) {
    if (!Http2TestServer::isAvailable()) {
        GTEST_SKIP() << Http2TestServer::kProgram << " is missing (Debian package nghttp2-server)";
    }
    std::unique_ptr<TestCertificates> certificates = TestCertificates::create();
    ASSERT_NE(certificates, nullptr);
    Http2TestServer server(certificates->certificateFile(), certificates->keyFile());
    constexpr int kFiles = 6;
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(server.addFile("/picture-" + std::to_string(i), std::string(5000, 'a' + i)));
    }
    ASSERT_TRUE(server.start());
    client()->setCaCertificateFile(certificates->caFile());

    // Sent in one frame, so they start together.
    for (int i = 0; i < kFiles; ++i) {
        get(server.url("/picture-" + std::to_string(i)));
    }
    ASSERT_TRUE(stepUntilOutcomes(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        const Outcome* outcome = outcomeFor(server.url("/picture-" + std::to_string(i)));
        ASSERT_NE(outcome, nullptr);
        // The server speaks nothing but HTTP/2, so a success is an HTTP/2 transfer.
        EXPECT_TRUE(outcome->succeed) << outcome->error;
        EXPECT_EQ(outcome->body, std::string(5000, 'a' + i));
    }
    EXPECT_EQ(server.sessionCount(), 1);
    HttpClient::destroyInstance();
}

}  // namespace
