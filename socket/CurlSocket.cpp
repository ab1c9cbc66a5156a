// CurlSocket: one libcurl easy handle with the library's defaults.
//
// Sections: construction / options and form / performing / peer verification /
// callbacks / the fixed form upload
#include "socket/CurlSocket.h"

#include "socket/TlsUtil.h"

#include <dlfcn.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>

// curl_formadd and CURLOPT_HTTPPOST are part of this class's interface.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {
// Values of m_verifyMode. The setters just record the choice; applyVerification turns it into
// libcurl options at the start of each easyPerform.
enum VerifyMode { VERIFY_SYSTEM = 0, VERIFY_CAFILE = 1, VERIFY_PINNED = 2, VERIFY_NONE = 3 };

// Slot under which an SSL_CTX carries its pin. OpenSSL hands out a new index on each request, so
// it is asked for once, and InstallPin and PinVerify must both go through here to meet at the same
// slot.
int PinIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Accepts the chain exactly when its leaf has the pinned fingerprint.
int PinVerify(int preverify, X509_STORE_CTX* store) {
    (void)preverify;
    // OpenSSL calls this for the certificates of the chain, with the leaf at depth 0. Those above
    // it are accepted unseen: with a leaf, an intermediate and a root, depths 2 and 1 return 1 and
    // depth 0 decides.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl) return 0;
    const auto* pin = static_cast<const unsigned char*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PinIndex()));
    unsigned char md[32];
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    // Refuses when no pin was stored or the certificate cannot be hashed, so a failure on our side
    // never counts as a match.
    return pin && sockwire::CertSha256(cert, md) && std::memcmp(md, pin, 32) == 0 ? 1 : 0;
}

// Called by libcurl when it has set up the SSL_CTX for a connection, so the SSL_VERIFY_PEER set
// here overrides the relaxed peer option. The pin is stored as a pointer and not copied; its 32
// bytes must stay in place during the handshake.
CURLcode InstallPin(CURL*, void* sslctx, void* pin) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    SSL_CTX_set_ex_data(ctx, PinIndex(), pin);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, PinVerify);
    return CURLE_OK;
}
}  // namespace

// ---- libcurl, loaded on first use ------------------------------------------------------------
// libcurl and the twenty-odd libraries it needs are loaded by the first
// request instead of at the start of every program that links this library
// (the servers, whose start they slowed). Where libcurl cannot be loaded
// every call fails as libcurl's own calls fail on a handle it could not make.
namespace {
// The one list of libcurl calls used here. It expands into the members of CurlApi and the lookups
// in LoadCurl. A name added here also needs an entry at the same position in kNoCurl, which is
// filled by order.
#define KDX_CURL_CALLS(X)                                                                                            \
    X(easy_init)                                                                                                     \
    X(easy_cleanup) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(formadd) X(formfree) X(global_init)             \
        X(global_cleanup) X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) \
            X(multi_wait) X(multi_timeout) X(multi_info_read) X(slist_append) X(slist_free_all)

struct CurlApi {
// decltype takes the type from the header's declaration without using the function, so the program
// needs no link to libcurl.
#define KDX_CURL_MEMBER(name) decltype(&::curl_##name) name;
    KDX_CURL_CALLS(KDX_CURL_MEMBER)
#undef KDX_CURL_MEMBER
};

CURL* NoEasyInit() { return nullptr; }
void NoEasyCleanup(CURL*) {}
CURLcode NoEasySetopt(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode NoEasyPerform(CURL*) { return CURLE_FAILED_INIT; }
CURLcode NoEasyGetinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
CURLFORMcode NoFormadd(curl_httppost**, curl_httppost**, ...) { return CURL_FORMADD_MEMORY; }
void NoFormfree(curl_httppost*) {}
CURLcode NoGlobalInit(long) { return CURLE_FAILED_INIT; }
void NoGlobalCleanup() {}
CURLM* NoMultiInit() { return nullptr; }
// Takes the place of multi_cleanup; NoMultiHandle below serves both multi_add_handle and
// multi_remove_handle, which have the same signature.
CURLMcode NoMulti(CURLM*) { return CURLM_BAD_HANDLE; }
CURLMcode NoMultiHandle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
CURLMcode NoMultiPerform(CURLM*, int*) { return CURLM_BAD_HANDLE; }
CURLMcode NoMultiWait(CURLM*, curl_waitfd[], unsigned, int, int*) { return CURLM_BAD_HANDLE; }
CURLMcode NoMultiTimeout(CURLM*, long*) { return CURLM_BAD_HANDLE; }
CURLMsg* NoMultiInfoRead(CURLM*, int*) { return nullptr; }
curl_slist* NoSlistAppend(curl_slist*, const char*) { return nullptr; }
void NoSlistFreeAll(curl_slist*) {}

// Initialised by position, so the order must be that of KDX_CURL_CALLS. Several entries share a
// type, and swapping those would compile without complaint.
const CurlApi kNoCurl = {NoEasyInit,     NoEasyCleanup,   NoEasySetopt,  NoEasyPerform,   NoEasyGetinfo,
                         NoFormadd,      NoFormfree,      NoGlobalInit,  NoGlobalCleanup, NoMultiInit,
                         NoMulti,        NoMultiHandle,   NoMultiHandle, NoMultiPerform,  NoMultiWait,
                         NoMultiTimeout, NoMultiInfoRead, NoSlistAppend, NoSlistFreeAll};

CurlApi LoadCurl() {
    // Never closed: easy handles and libcurl's global state live until the exit.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "libcurl cannot be loaded: %s\n", dlerror());
        return kNoCurl;
    }
    CurlApi api{};
    bool all = true;
// Joins the prefix to the listed name, so easy_init is looked up as curl_easy_init, and notes
// whether any lookup came back null.
#define KDX_CURL_LOOKUP(name)                                                   \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "curl_" #name)); \
    all = all && api.name;
    KDX_CURL_CALLS(KDX_CURL_LOOKUP)
#undef KDX_CURL_LOOKUP
    if (!all) std::fprintf(stderr, "libcurl.so.4 lacks a call this program makes\n");
    // All or nothing: a table with one missing entry would crash at the call through its null
    // pointer, whereas kNoCurl fails in an orderly way.
    return all ? api : kNoCurl;
}

// The static is initialised once, even when several threads arrive together. A failed load is kept
// as well and is not tried again before the program ends.
const CurlApi& Curl() {
    static const CurlApi api = LoadCurl();
    return api;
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

// Starts from nothing: the old handle, header list, form and responses go first. Options, headers
// and form parts therefore have to be set after this call. On failure m_curl stays null, which the
// other methods check for.
bool CurlSocket::easyInit() {
    easyClean();
    m_curl = Curl().easy_init();
    if (!m_curl) return false;
    Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(m_curl, CURLOPT_MAXREDIRS, static_cast<long>(m_maxRedirs));
    Curl().easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
    Curl().easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
    // Limits the whole transfer to five seconds unless the caller sets another value through
    // easySetopt. The low-speed rule above, under 10 bytes a second for 60 seconds, can end a
    // transfer only once this limit is longer.
    Curl().easy_setopt(m_curl, CURLOPT_TIMEOUT, 5L);
    Curl().easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSocket::call_wirte_func);
    // The handle keeps the addresses of this object's strings, so the object must stay where it is
    // while the handle lives.
    Curl().easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_responseBody);
    Curl().easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CurlSocket::header_callback);
    Curl().easy_setopt(m_curl, CURLOPT_HEADERDATA, &m_responseHeader);
    return true;
}

// Can be called repeatedly, since each pointer is reset once freed. The null checks also keep the
// destructor of an object that was never initialised from loading libcurl. Responses are cleared
// too and must be read before.
void CurlSocket::easyClean() {
    if (m_headerList) Curl().slist_free_all(m_headerList);
    m_headerList = nullptr;
    if (m_form) Curl().formfree(m_form);
    m_form = nullptr;
    m_formLast = nullptr;
    if (m_curl) Curl().easy_cleanup(m_curl);
    m_curl = nullptr;
    m_responseHeader.clear();
    m_responseBody.clear();
}

// ---- options and form ------------------------------------------------------------------------
void CurlSocket::easySetopt(CURLoption option, int value) {
    // curl_easy_setopt is variadic and reads numeric options as long; passing an int would leave
    // it reading the wrong width where the two differ.
    if (m_curl) Curl().easy_setopt(m_curl, option, static_cast<long>(value));
}

void CurlSocket::easySetopt(CURLoption option, void* value) {
    if (m_curl) Curl().easy_setopt(m_curl, option, value);
}

// Adds a line to the list this object owns and returns its head. The list does not reach the
// handle here; the caller passes it on as an option. easyClean frees it, so the caller must not.
curl_slist* CurlSocket::slistAppend(const char* line) {
    if (!line) return m_headerList;
    curl_slist* list = Curl().slist_append(m_headerList, line);
    // On failure libcurl returns null and leaves the old list intact, so the old head is kept
    // instead of being lost.
    if (list) m_headerList = list;
    return m_headerList;
}

void CurlSocket::formadd(const char* name, const char* fileName, const char* data, long length,
                         const char* contentType) {
    // Null data is accepted for an empty part, that is with length 0; otherwise incomplete
    // arguments are dropped without a report.
    if (!name || !fileName || (!data && length > 0) || length < 0) return;
    static const char empty[1] = {0};
    Curl().formadd(&m_form, &m_formLast, CURLFORM_COPYNAME, name, CURLFORM_BUFFER, fileName, CURLFORM_BUFFERPTR,
                   data ? data : empty, CURLFORM_BUFFERLENGTH, length, CURLFORM_CONTENTTYPE,
                   contentType ? contentType : "application/octet-stream", CURLFORM_END);
    if (m_curl && m_form) Curl().easy_setopt(m_curl, CURLOPT_HTTPPOST, m_form);
}

// ---- performing ---------------------------------------------------------------------------------
bool CurlSocket::easyPerform(const char* url) {
    if (!m_curl || !url) return false;
    Curl().easy_setopt(m_curl, CURLOPT_URL, url);
    // Verification and redirect limits are set again for each transfer, because setters may have
    // been called, or the URL scheme changed, since the last one.
    applyVerification();
    limitRedirects(url);
    // The callbacks append, so without this a second request would add to the first one's answer.
    // After redirects the header string holds the headers of each response on the way.
    m_responseHeader.clear();
    m_responseBody.clear();
    m_lastError = Curl().easy_perform(m_curl);
    // Tells whether the transfer worked, not what the server thought of it: a 404 with its page is
    // still CURLE_OK unless the caller has set CURLOPT_FAILONERROR.
    return m_lastError == CURLE_OK;
}

bool CurlSocket::easyPerform(const char* url, const char* filePath) {
    if (!m_curl || !url || !filePath) return false;
    // Opening with wb empties an existing file before the request is sent, so a failed transfer
    // does not leave the former contents.
    FILE* f = std::fopen(filePath, "wb");
    if (!f) return false;
    Curl().easy_setopt(m_curl, CURLOPT_URL, url);
    Curl().easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSocket::call_wirte_file_func);
    Curl().easy_setopt(m_curl, CURLOPT_WRITEDATA, f);
    applyVerification();
    limitRedirects(url);
    m_responseHeader.clear();
    m_responseBody.clear();
    m_lastError = Curl().easy_perform(m_curl);
    // The file target ends with this call.
    Curl().easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSocket::call_wirte_func);
    Curl().easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_responseBody);
    // Buffered data may reach the disk only at fclose, so a full disk can first show here; that
    // counts as a failed download.
    const bool closed = std::fclose(f) == 0;
    return m_lastError == CURLE_OK && closed;
}

// Needs the handle, so it comes after easyInit. The function itself travels as the callback's user
// data, and null turns reporting off again.
void CurlSocket::setProgressFunction(void (*fn)(int percent)) {
    if (!m_curl) return;
    Curl().easy_setopt(m_curl, CURLOPT_PROGRESSFUNCTION, &CurlSocket::ProgressCallback);
    Curl().easy_setopt(m_curl, CURLOPT_PROGRESSDATA, reinterpret_cast<void*>(fn));
    Curl().easy_setopt(m_curl, CURLOPT_NOPROGRESS, fn ? 0L : 1L);
}

// ---- peer verification ----------------------------------------------------------------------------
void CurlSocket::setCAFile(const char* path) {
    m_caFile = path ? path : "";
    m_verifyMode = m_caFile.empty() ? VERIFY_SYSTEM : VERIFY_CAFILE;
}

bool CurlSocket::setPinnedSha256(const char* hex) {
    unsigned char md[32];
    // A fingerprint that does not parse returns false and leaves the previous mode and pin in
    // force.
    if (!sockwire::ParseFingerprint(hex, md)) return false;
    // Despite its name the member holds the 32 raw bytes, not hex text. The length is given
    // because the digest may contain zero bytes.
    m_pinHex.assign(reinterpret_cast<const char*>(md), 32);
    m_verifyMode = VERIFY_PINNED;
    return true;
}

void CurlSocket::disableVerify() { m_verifyMode = VERIFY_NONE; }

void CurlSocket::applyVerification() {
    switch (m_verifyMode) {
    case VERIFY_CAFILE:
        Curl().easy_setopt(m_curl, CURLOPT_CAINFO, m_caFile.c_str());
        Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        break;
    case VERIFY_PINNED:
        // The pin replaces chain and name checks: our verify callback accepts
        // exactly the pinned certificate and refuses the handshake otherwise.
        Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 0L);
        Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
        Curl().easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &InstallPin);
        // libcurl keeps this pointer as it is, so m_pinHex must not change while a transfer runs.
        Curl().easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, m_pinHex.data());
        // A cached connection was made under other rules.
        Curl().easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, 1L);
        break;
    case VERIFY_NONE:
        Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 0L);
        Curl().easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
        break;
    // VERIFY_SYSTEM sets nothing here and relies on the peer and host checks easyInit switched on.
    default: break;
    }
}

void CurlSocket::limitRedirects(const char* url) {
    // A request that starts on https never falls back to plain http on a redirect.
    const bool secure = strncasecmp(url, "https://", 8) == 0;
    // Set for both cases because the handle remembers the last value: after an https request, a
    // plain http one needs the wider list back.
    Curl().easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR,
                       secure ? "https" : "http,https,ftp,ftps");  // libcurl's own default for the rest
}

// ---- callbacks -------------------------------------------------------------------------------------
size_t CurlSocket::call_wirte_func(char* data, size_t size, size_t count, void* userdata) {
    const size_t n = size * count;
    if (userdata && n) static_cast<std::string*>(userdata)->append(data, n);
    // libcurl takes any count other than the one it delivered as an error and aborts the transfer.
    return n;
}

size_t CurlSocket::header_callback(char* data, size_t size, size_t count, void* userdata) {
    return call_wirte_func(data, size, count, userdata);
}

// fwrite counts whole items, so its result is multiplied by the item size to give libcurl the
// bytes it expects.
size_t CurlSocket::call_wirte_file_func(char* data, size_t size, size_t count, void* userdata) {
    if (!userdata) return 0;
    // A short write makes libcurl fail the transfer (CURLE_WRITE_ERROR).
    return std::fwrite(data, size, count, static_cast<FILE*>(userdata)) * size;
}

int CurlSocket::ProgressCallback(void* fn, double dlTotal, double dlNow, double ulTotal, double ulNow) {
    (void)ulTotal;
    (void)ulNow;
    // The total is 0 while the size is unknown, and the test avoids dividing by it. With 512 of
    // 2048 bytes received the function is given 25.
    if (fn && (dlTotal > 0.1 || dlTotal < -0.1))
        reinterpret_cast<void (*)(int)>(fn)(static_cast<int>(dlNow / dlTotal * 100));
    return 0;
}

void CurlSocket::globalInit() { Curl().global_init(CURL_GLOBAL_ALL); }

// Belongs at the end of the program, after the last handle has been cleaned up.
void CurlSocket::globalClean() { Curl().global_cleanup(); }

// ---- the fixed form upload -------------------------------------------------------------------------
int CurlSocket::upload(const char* url, const char* cookie, const char* third) {
    (void)third;
    if (!url) return -1;
    struct FormFree {
        void operator()(curl_httppost* f) const { Curl().formfree(f); }
    };
    struct EasyFree {
        void operator()(CURL* e) const { Curl().easy_cleanup(e); }
    };
    struct ListFree {
        void operator()(curl_slist* l) const { Curl().slist_free_all(l); }
    };
    curl_httppost* first = nullptr;
    curl_httppost* last = nullptr;
    // CURLFORM_FILE names a file that libcurl reads during the transfer, here from the current
    // working directory. The two parts that follow are plain text fields.
    Curl().formadd(&first, &last, CURLFORM_COPYNAME, "sendfile", CURLFORM_FILE, "user_data.csv", CURLFORM_END);
    Curl().formadd(&first, &last, CURLFORM_COPYNAME, "filename", CURLFORM_COPYCONTENTS, "user_data.csv", CURLFORM_END);
    Curl().formadd(&first, &last, CURLFORM_COPYNAME, "submit", CURLFORM_COPYCONTENTS, "send", CURLFORM_END);
    std::unique_ptr<curl_httppost, FormFree> form(first);
    // A header name with nothing after the colon tells libcurl to leave out its own Expect header,
    // so the upload does not wait for a 100 Continue.
    std::unique_ptr<curl_slist, ListFree> headers(Curl().slist_append(nullptr, "Expect:"));
    // Declared after what it uses, so that each goes only after its user.
    std::unique_ptr<CURL, EasyFree> easy(Curl().easy_init());
    struct MultiFree {
        CURL* easy;
        void operator()(CURLM* m) const {
            // The easy handle must leave the multi handle before either is cleaned up, so the
            // deleter carries a copy of its pointer.
            Curl().multi_remove_handle(m, easy);
            Curl().multi_cleanup(m);
        }
    };
    std::unique_ptr<CURLM, MultiFree> multi(Curl().multi_init(), MultiFree{easy.get()});
    if (!easy || !multi || !form) return -1;

    Curl().easy_setopt(easy.get(), CURLOPT_URL, url);
    // No verbose trace: it would print the cookie.
    Curl().easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    Curl().easy_setopt(easy.get(), CURLOPT_HTTPPOST, form.get());
    Curl().easy_setopt(easy.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(easy.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (cookie) Curl().easy_setopt(easy.get(), CURLOPT_COOKIE, cookie);
    Curl().multi_add_handle(multi.get(), easy.get());
    int running = 0;
    Curl().multi_perform(multi.get(), &running);
    while (running) {
        long timeout = -1;
        Curl().multi_timeout(multi.get(), &timeout);
        // A negative timeout means libcurl has none to suggest. That case and values from 2000 up
        // wait 1000 ms, while 500 stays 500; activity on a socket ends the wait earlier.
        const int waitMs = timeout < 0 || timeout >= 2000 ? 1000 : static_cast<int>(timeout);
        // Leaving early means no finished transfer is reported below, so the result stays -1.
        if (Curl().multi_wait(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
        Curl().multi_perform(multi.get(), &running);
        std::printf("perform!\n");
        std::printf("running: %d!\n", running);
    }
    // The outcome: the transfer's own result and the server's status.
    int result = -1;
    int left = 0;
    while (CURLMsg* msg = Curl().multi_info_read(multi.get(), &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy.get()) continue;
        long status = 0;
        Curl().easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        // Both conditions are needed, since an error page also arrives with CURLE_OK. Redirects
        // are not followed on this handle, so a 302 counts as a failure too.
        if (msg->data.result == CURLE_OK && status >= 200 && status < 300) result = 0;
    }
    return result;
}
