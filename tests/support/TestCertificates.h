#pragma once

#include <memory>
#include <string>

namespace testsupport {

// A throw-away certificate authority and a server certificate it signed (or a self-signed server
// certificate), made with OpenSSL when a
// test runs and written as PEM files into a fresh temporary folder that goes with the object.
// Nothing secret is ever stored in the repository.
class TestCertificates {
  public:
    enum class Signer { Authority, Itself };

    // `subjectAltName` names the hosts the server certificate is valid for, in OpenSSL's notation
    // ("IP:127.0.0.1", "DNS:example.test"). A self-signed server certificate is its own authority:
    // `caFile` then names the server's certificate. Null if OpenSSL or the file system failed.
    static std::unique_ptr<TestCertificates> create(const std::string& subjectAltName = "IP:127.0.0.1",
                                                    Signer signer = Signer::Authority);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The authority's certificate: what a client must trust to accept the server.
    const std::string& caFile() const { return _caFile; }
    // The server's certificate and its private key.
    const std::string& certificateFile() const { return _certificateFile; }
    const std::string& keyFile() const { return _keyFile; }

  private:
    TestCertificates() = default;

    std::string _directory;
    std::string _caFile;
    std::string _certificateFile;
    std::string _keyFile;
};

}  // namespace testsupport
