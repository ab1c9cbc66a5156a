/*
 * Builds the server's TLS context from PEM files and turns OpenSSL's queued errors into one line
 * of text. A step that fails fills *error and returns null, and the shared_ptr then frees the
 * half-built context.
 */
#include "platform/ftp/src/settings.h"

#include <openssl/err.h>

namespace kdx::ftp {

namespace {
// Takes the oldest queued error, the one nearest the cause, then empties the queue so that nothing
// left in it is blamed on a later call. With an empty queue the text is what alone.
std::string lastOpenSslError(const char* what) {
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return what;
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return std::string(what) + ": " + text;
}
}  // namespace

std::shared_ptr<SSL_CTX> MakeTlsContext(const std::string& certFile, const std::string& keyFile, std::string* error) {
    ERR_clear_error();
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!ctx) {
        *error = lastOpenSslError("cannot make a TLS context");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION);
    // Lets a data connection resume the session of its control connection.
    static const unsigned char kSessionContext[] = "kdx-ftp";
    // The length leaves out the terminating NUL, so the context id is 7 bytes.
    SSL_CTX_set_session_id_context(ctx.get(), kSessionContext, sizeof kSessionContext - 1);
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), certFile.c_str()) != 1) {
        *error = lastOpenSslError(("cannot load the certificate " + certFile).c_str());
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        *error = lastOpenSslError(("cannot load the private key " + keyFile).c_str());
        return nullptr;
    }
    if (SSL_CTX_check_private_key(ctx.get()) != 1) {
        *error = lastOpenSslError("the private key does not belong to the certificate");
        return nullptr;
    }
    return ctx;
}

}  // namespace kdx::ftp
