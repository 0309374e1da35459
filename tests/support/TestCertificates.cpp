/*
 * Makes throw-away elliptic-curve keys and X.509 certificates with OpenSSL and writes them as PEM
 * files into a fresh temporary folder. The path runs from the folder to the server key, then,
 * unless the server signs itself, to an authority with its own key, and last to the server
 * certificate. Private keys and certificates stay in owning pointers, and the server's key is the
 * one private key that reaches the disk. A failure at any step gives null, and once the object
 * exists its destructor also clears away the folder and whatever was written so far.
 */
#include "support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace testsupport {

namespace {

constexpr long kValiditySeconds = 24L * 60 * 60;

// OpenSSL objects must go back through their own free functions, so the owning pointers below
// carry these deleters. Every early return then releases what was built.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

Key makeKey() {
    // The key generator reads the curve's name as a plain char pointer; OpenSSL's own shorthand
    // for this call casts a string literal's const away, which clang refuses.
    static char curve[] = "P-256";
    // A failed generation gives an empty Key, which callers test before use.
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
}

// Builds one extension from OpenSSL's configuration text. The context supplies the two
// certificates that some values are computed from: "hash" reads the subject's public key and
// "keyid" reads the issuer's key identifier, so both must be in place before this runs.
bool addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) {
        return false;
    }
    // X509_add_ext stores a copy, so the extension is freed here whether or not adding worked. The
    // -1 appends it at the end.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

struct Extension {
    int nid;
    std::string value;
};

// A certificate for `key`, named `commonName`, signed by `issuerKey` as `issuer` (itself when null).
Certificate makeCertificate(EVP_PKEY* key, const std::string& commonName, long serial, X509* issuer,
                            EVP_PKEY* issuerKey, const std::vector<Extension>& extensions) {
    Certificate certificate(X509_new());
    if (!certificate) {
        return nullptr;
    }
    X509* raw = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(raw, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(raw), serial);
    // Starts a minute in the past, so a certificate used right after its making is already valid.
    X509_gmtime_adj(X509_getm_notBefore(raw), -60);
    X509_gmtime_adj(X509_getm_notAfter(raw), kValiditySeconds);
    X509_set_pubkey(raw, key);
    X509_NAME* name = X509_get_subject_name(raw);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // When self-signed, the certificate is its own issuer. Its subject name must therefore be
    // filled in before it is copied to the issuer name below.
    X509* signer = issuer != nullptr ? issuer : raw;
    X509_set_issuer_name(raw, X509_get_subject_name(signer));
    for (const Extension& extension : extensions) {
        if (!addExtension(raw, signer, extension.nid, extension.value)) {
            return nullptr;
        }
    }
    // The signature covers everything set above, so signing comes last. X509_sign returns the
    // signature's size, with 0 for failure.
    if (X509_sign(raw, issuerKey, EVP_sha256()) == 0) {
        return nullptr;
    }
    return certificate;
}

bool writeCertificate(const std::string& path, X509* certificate) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = PEM_write_X509(file, certificate) == 1;
    // The file is closed even when writing failed. Buffered bytes may reach the disk only at this
    // point, so a failing close counts as a failed write.
    return std::fclose(file) == 0 && written;
}

bool writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    // With no cipher and no passphrase the key is written as plain PEM, which a server can load
    // without a prompt.
    const bool written = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(file) == 0 && written;
}

}  // namespace

std::unique_ptr<TestCertificates> TestCertificates::create(const std::string& subjectAltName, Signer signer) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velnorzui-tls-XXXXXX").string();
    // mkdtemp replaces the six X's inside the string itself, so from here on `pattern` is the real
    // folder's path.
    if (mkdtemp(pattern.data()) == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TestCertificates> files(new TestCertificates());
    // Set before anything is written: from here each early return destroys `files`, which removes
    // this folder.
    files->_directory = pattern;
    files->_certificateFile = pattern + "/server.pem";
    files->_keyFile = pattern + "/server-key.pem";

    Key serverKey = makeKey();
    if (!serverKey || !writeKey(files->_keyFile, serverKey.get())) {
        return nullptr;
    }
    const std::vector<Extension> serverExtensions = {
        {NID_basic_constraints, "critical,CA:FALSE"},
        {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
        {NID_ext_key_usage, "serverAuth"},
        {NID_subject_alt_name, subjectAltName},
    };

    if (signer == Signer::Itself) {
        Certificate server = makeCertificate(serverKey.get(), "velnorzui test server", 1, nullptr,
                                             serverKey.get(), serverExtensions);
        if (!server || !writeCertificate(files->_certificateFile, server.get())) {
            return nullptr;
        }
        // The self-signed certificate is its own trust anchor, so one file serves both purposes.
        files->_caFile = files->_certificateFile;
        return files;
    }

    files->_caFile = pattern + "/ca.pem";
    Key caKey = makeKey();
    if (!caKey) {
        return nullptr;
    }
    Certificate ca = makeCertificate(caKey.get(), "velnorzui test authority", 1, nullptr, caKey.get(),
                                     {{NID_basic_constraints, "critical,CA:TRUE"},
                                      {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                      {NID_subject_key_identifier, "hash"}});
    std::vector<Extension> signedExtensions = serverExtensions;
    // Points at the authority's subject key identifier, which is why the authority gets one above.
    // The self-signed branch leaves this out.
    signedExtensions.push_back({NID_authority_key_identifier, "keyid"});
    // Serial 2, because the authority's own certificate has the same issuer name and already uses
    // 1.
    Certificate server = ca ? makeCertificate(serverKey.get(), "velnorzui test server", 2, ca.get(),
                                              caKey.get(), signedExtensions)
                            : nullptr;
    if (!server || !writeCertificate(files->_caFile, ca.get()) ||
        !writeCertificate(files->_certificateFile, server.get())) {
        return nullptr;
    }
    return files;
}

TestCertificates::~TestCertificates() {
    std::error_code ignored;
    // The error_code form reports failure without throwing, as a destructor must not let an
    // exception out.
    std::filesystem::remove_all(_directory, ignored);
}

}  // namespace testsupport
