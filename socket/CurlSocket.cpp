// CurlSocket: one libcurl easy handle with the library's defaults.
//
// Sections: construction / options and form / performing / peer verification /
// callbacks / the fixed form upload
#include "socket/CurlSocket.h"

#include "socket/TlsUtil.h"

#include <openssl/ssl.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>

// curl_formadd and CURLOPT_HTTPPOST are part of this class's interface.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {
enum VerifyMode { VERIFY_SYSTEM = 0, VERIFY_CAFILE = 1, VERIFY_PINNED = 2, VERIFY_NONE = 3 };

int PinIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Accepts the chain exactly when its leaf has the pinned fingerprint.
int PinVerify(int preverify, X509_STORE_CTX* store) {
    (void)preverify;
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl) return 0;
    const auto* pin = static_cast<const unsigned char*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PinIndex()));
    unsigned char md[32];
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    return pin && sockwire::CertSha256(cert, md) && std::memcmp(md, pin, 32) == 0 ? 1 : 0;
}

CURLcode InstallPin(CURL*, void* sslctx, void* pin) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    SSL_CTX_set_ex_data(ctx, PinIndex(), pin);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, PinVerify);
    return CURLE_OK;
}
}  // namespace

// ---- construction -------------------------------------------------------------------------
CurlSocket::CurlSocket(bool flag)
    : m_curl(nullptr),
      m_flag(flag),
      m_lastError(CURLE_OK),
      m_connectTimeout(5000),
      m_sendTimeout(5000),
      m_recvTimeout(5000),
      m_maxRedirs(5),
      m_headerList(nullptr),
      m_form(nullptr),
      m_formLast(nullptr),
      m_verifyMode(VERIFY_SYSTEM) {}

CurlSocket::~CurlSocket() { easyClean(); }

bool CurlSocket::easyInit() {
    easyClean();
    m_curl = curl_easy_init();
    if (!m_curl) return false;
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, static_cast<long>(m_maxRedirs));
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSocket::call_wirte_func);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_responseBody);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CurlSocket::header_callback);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &m_responseHeader);
    return true;
}

void CurlSocket::easyClean() {
    if (m_headerList) curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
    if (m_form) curl_formfree(m_form);
    m_form = nullptr;
    m_formLast = nullptr;
    if (m_curl) curl_easy_cleanup(m_curl);
    m_curl = nullptr;
    m_responseHeader.clear();
    m_responseBody.clear();
}

// ---- options and form ------------------------------------------------------------------------
void CurlSocket::easySetopt(CURLoption option, int value) {
    if (m_curl) curl_easy_setopt(m_curl, option, static_cast<long>(value));
}

void CurlSocket::easySetopt(CURLoption option, void* value) {
    if (m_curl) curl_easy_setopt(m_curl, option, value);
}

curl_slist* CurlSocket::slistAppend(const char* line) {
    if (!line) return m_headerList;
    curl_slist* list = curl_slist_append(m_headerList, line);
    if (list) m_headerList = list;
    return m_headerList;
}

void CurlSocket::formadd(const char* name, const char* fileName, const char* data, long length,
                         const char* contentType) {
    if (!name || !fileName || (!data && length > 0) || length < 0) return;
    static const char empty[1] = {0};
    curl_formadd(&m_form, &m_formLast, CURLFORM_COPYNAME, name, CURLFORM_BUFFER, fileName, CURLFORM_BUFFERPTR,
                 data ? data : empty, CURLFORM_BUFFERLENGTH, length, CURLFORM_CONTENTTYPE,
                 contentType ? contentType : "application/octet-stream", CURLFORM_END);
    if (m_curl && m_form) curl_easy_setopt(m_curl, CURLOPT_HTTPPOST, m_form);
}

// ---- performing ---------------------------------------------------------------------------------
bool CurlSocket::easyPerform(const char* url) {
    if (!m_curl || !url) return false;
    curl_easy_setopt(m_curl, CURLOPT_URL, url);
    applyVerification();
    limitRedirects(url);
    m_responseHeader.clear();
    m_responseBody.clear();
    m_lastError = curl_easy_perform(m_curl);
    return m_lastError == CURLE_OK;
}

bool CurlSocket::easyPerform(const char* url, const char* filePath) {
    if (!m_curl || !url || !filePath) return false;
    FILE* f = std::fopen(filePath, "wb");
    if (!f) return false;
    curl_easy_setopt(m_curl, CURLOPT_URL, url);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSocket::call_wirte_file_func);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, f);
    applyVerification();
    limitRedirects(url);
    m_responseHeader.clear();
    m_responseBody.clear();
    m_lastError = curl_easy_perform(m_curl);
    // The file target ends with this call.
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSocket::call_wirte_func);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_responseBody);
    const bool closed = std::fclose(f) == 0;
    return m_lastError == CURLE_OK && closed;
}

void CurlSocket::setProgressFunction(void (*fn)(int percent)) {
    if (!m_curl) return;
    curl_easy_setopt(m_curl, CURLOPT_PROGRESSFUNCTION, &CurlSocket::ProgressCallback);
    curl_easy_setopt(m_curl, CURLOPT_PROGRESSDATA, reinterpret_cast<void*>(fn));
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, fn ? 0L : 1L);
}

// ---- peer verification ----------------------------------------------------------------------------
void CurlSocket::setCAFile(const char* path) {
    m_caFile = path ? path : "";
    m_verifyMode = m_caFile.empty() ? VERIFY_SYSTEM : VERIFY_CAFILE;
}

bool CurlSocket::setPinnedSha256(const char* hex) {
    unsigned char md[32];
    if (!sockwire::ParseFingerprint(hex, md)) return false;
    m_pinHex.assign(reinterpret_cast<const char*>(md), 32);
    m_verifyMode = VERIFY_PINNED;
    return true;
}

void CurlSocket::disableVerify() { m_verifyMode = VERIFY_NONE; }

void CurlSocket::applyVerification() {
    switch (m_verifyMode) {
    case VERIFY_CAFILE:
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_caFile.c_str());
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        break;
    case VERIFY_PINNED:
        // The pin replaces chain and name checks: our verify callback accepts
        // exactly the pinned certificate and refuses the handshake otherwise.
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &InstallPin);
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, m_pinHex.data());
        // A cached connection was made under other rules.
        curl_easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, 1L);
        break;
    case VERIFY_NONE:
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
        break;
    default: break;
    }
}

void CurlSocket::limitRedirects(const char* url) {
    // A request that starts on https never falls back to plain http on a redirect.
    const bool secure = strncasecmp(url, "https://", 8) == 0;
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     secure ? "https" : "http,https,ftp,ftps");  // libcurl's own default for the rest
}

// ---- callbacks -------------------------------------------------------------------------------------
size_t CurlSocket::call_wirte_func(char* data, size_t size, size_t count, void* userdata) {
    const size_t n = size * count;
    if (userdata && n) static_cast<std::string*>(userdata)->append(data, n);
    return n;
}

size_t CurlSocket::header_callback(char* data, size_t size, size_t count, void* userdata) {
    return call_wirte_func(data, size, count, userdata);
}

size_t CurlSocket::call_wirte_file_func(char* data, size_t size, size_t count, void* userdata) {
    if (!userdata) return 0;
    // A short write makes libcurl fail the transfer (CURLE_WRITE_ERROR).
    return std::fwrite(data, size, count, static_cast<FILE*>(userdata)) * size;
}

int CurlSocket::ProgressCallback(void* fn, double dlTotal, double dlNow, double ulTotal, double ulNow) {
    (void)ulTotal;
    (void)ulNow;
    if (fn && (dlTotal > 0.1 || dlTotal < -0.1))
        reinterpret_cast<void (*)(int)>(fn)(static_cast<int>(dlNow / dlTotal * 100));
    return 0;
}

void CurlSocket::globalInit() { curl_global_init(CURL_GLOBAL_ALL); }

void CurlSocket::globalClean() { curl_global_cleanup(); }

// ---- the fixed form upload -------------------------------------------------------------------------
int CurlSocket::upload(const char* url, const char* cookie, const char* third) {
    (void)third;
    if (!url) return -1;
    struct FormFree {
        void operator()(curl_httppost* f) const { curl_formfree(f); }
    };
    struct EasyFree {
        void operator()(CURL* e) const { curl_easy_cleanup(e); }
    };
    struct ListFree {
        void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    };
    curl_httppost* first = nullptr;
    curl_httppost* last = nullptr;
    curl_formadd(&first, &last, CURLFORM_COPYNAME, "sendfile", CURLFORM_FILE, "user_data.csv", CURLFORM_END);
    curl_formadd(&first, &last, CURLFORM_COPYNAME, "filename", CURLFORM_COPYCONTENTS, "user_data.csv", CURLFORM_END);
    curl_formadd(&first, &last, CURLFORM_COPYNAME, "submit", CURLFORM_COPYCONTENTS, "send", CURLFORM_END);
    std::unique_ptr<curl_httppost, FormFree> form(first);
    std::unique_ptr<curl_slist, ListFree> headers(curl_slist_append(nullptr, "Expect:"));
    // Declared after what it uses, so that each goes only after its user.
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    struct MultiFree {
        CURL* easy;
        void operator()(CURLM* m) const {
            curl_multi_remove_handle(m, easy);
            curl_multi_cleanup(m);
        }
    };
    std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init(), MultiFree{easy.get()});
    if (!easy || !multi || !form) return -1;

    curl_easy_setopt(easy.get(), CURLOPT_URL, url);
    // No verbose trace: it would print the cookie.
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPPOST, form.get());
    curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (cookie) curl_easy_setopt(easy.get(), CURLOPT_COOKIE, cookie);
    curl_multi_add_handle(multi.get(), easy.get());
    int running = 0;
    curl_multi_perform(multi.get(), &running);
    while (running) {
        long timeout = -1;
        curl_multi_timeout(multi.get(), &timeout);
        const int waitMs = timeout < 0 || timeout >= 2000 ? 1000 : static_cast<int>(timeout);
        if (curl_multi_wait(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
        curl_multi_perform(multi.get(), &running);
        std::printf("perform!\n");
        std::printf("running: %d!\n", running);
    }
    // The outcome: the transfer's own result and the server's status.
    int result = -1;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy.get()) continue;
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (msg->data.result == CURLE_OK && status >= 200 && status < 300) result = 0;
    }
    return result;
}
