/*
 * Makes the listener's self-signed certificate and key on a first start and reports the result as
 * a log line. EnsureListenerCertificate wraps EnsureServerCertificate, which builds the pair in
 * memory with OpenSSL, signs it and only then writes the key file and the certificate file. The
 * two files belong together: a failed write removes what was written, because a later start
 * refuses a folder that holds just one of them. ServerDataFolder picks the folder to pass in.
 */
#include "server/app/ServerCertificate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/base/paths.h"

namespace {
// These deleters let unique_ptr release the OpenSSL objects and files on the early error returns
// too.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct FileClose {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// A new file only readable by its owner; null when it exists or cannot be made.
FilePtr CreatePrivate(const std::string& path) {
    // O_EXCL makes the open fail on an existing file instead of truncating it, and the mode is
    // given at creation, so the key is at no moment readable by others.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor has no owner, so it is closed by hand.
    if (!f) ::close(fd);
    return FilePtr(f);
}

// The certificate is passed as both issuer and subject, since it signs itself; "hash" and
// "keyid:always" are worked out from it. X509_add_ext stores a copy, so the extension is freed
// here either way.
bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}
}  // namespace

CertificateOutcome EnsureServerCertificate(const std::string& dataDir, const std::string& commonName,
                                           std::string* error) {
    namespace fs = std::filesystem;
    const std::string crtPath = dataDir + "/server.crt", keyPath = dataDir + "/server.key";
    std::error_code ec;
    const bool haveCrt = fs::exists(crtPath, ec), haveKey = fs::exists(keyPath, ec);
    if (haveCrt && haveKey) return CertificateOutcome::kPresent;
    if (haveCrt || haveKey) {
        *error = (haveCrt ? keyPath : crtPath) + " is missing beside " + (haveCrt ? crtPath : keyPath);
        return CertificateOutcome::kFailed;
    }
    // Only a folder made here gets its mode set; an existing one keeps its own.
    if (!fs::exists(dataDir, ec)) {
        fs::create_directories(dataDir, ec);
        ::chmod(dataDir.c_str(), 0700);
    }

    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, X509Free> cert(X509_new());
    if (!key || !cert) {
        *error = "key generation failed";
        return CertificateOutcome::kFailed;
    }
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial within 16 bytes: a first byte of 0xFF becomes 0x7F,
    // while a set bit would cost an extra leading zero byte to stay positive.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour ago, so a client whose clock runs slightly behind still accepts it. The
    // end is 3650 days from now, leap days not counted.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    // The name still belongs to the certificate and must not be freed. Using it as the issuer as
    // well is what makes the certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Its own trust anchor: clients load it as their CA file or pin its fingerprint.
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(cert.get(), NID_authority_key_identifier, "keyid:always") ||
        !AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        *error = "certificate signing failed";
        return CertificateOutcome::kFailed;
    }

    // The key goes first: a certificate without its key would block every later start.
    {
        FilePtr f = CreatePrivate(keyPath);
        // The flush is checked because buffered writes may report a full disk only then.
        if (!f || PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
            std::fflush(f.get()) != 0) {
            f.reset();
            fs::remove(keyPath, ec);
            *error = "cannot write " + keyPath;
            return CertificateOutcome::kFailed;
        }
    }
    FilePtr f = CreatePrivate(crtPath);
    if (!f || PEM_write_X509(f.get(), cert.get()) != 1 || std::fflush(f.get()) != 0) {
        f.reset();
        fs::remove(crtPath, ec);
        // The key goes too, so the next start finds neither file and can try again.
        fs::remove(keyPath, ec);
        *error = "cannot write " + crtPath;
        return CertificateOutcome::kFailed;
    }
    return CertificateOutcome::kCreated;
}

std::string ServerDataFolder() {
    const std::string dir = kdx::ProgramDir();
    struct stat st;
    for (const char* folder : {"Data", "data", "DATA"}) {
        std::string d = dir + folder;
        // A plain file of that name is passed over; only a directory counts.
        if (::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return d;
    }
    return dir + "Data";
}

std::string EnsureListenerCertificate(const std::string& dataDir) {
    std::string error;
    switch (EnsureServerCertificate(dataDir, "KDXServer", &error)) {
    case CertificateOutcome::kCreated: return "First start: created a self-signed certificate and key in " + dataDir;
    case CertificateOutcome::kFailed: return "Listener certificate: " + error + "; the listener will not start";
    case CertificateOutcome::kPresent: break;
    }
    return {};
}
