/*
 * Carries out one HTTP or HTTPS exchange with a station and returns its header, body and transfer
 * result. PerformStationRequest first refuses a host that would not stand in a URL, then obtains
 * the pin for HTTPS, and after that prepares a CurlSocket and runs it. While the transfer runs,
 * libcurl calls back into Append and OnProgress, which write through pointers to objects on that
 * function's stack, so those objects must stay in scope until easyPerform returns.
 */
#include "egserver/device/StationHttp.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/crypto/MD5Context.h"
#include "common/crypto/codec.h"
#include "egserver/device/DeviceHost.h"
#include "socket/CurlSocket.h"

namespace kdx::device {

namespace {
constexpr size_t kMaxBody = 16u << 20;  // a station's largest reply
constexpr size_t kMaxHeader = 64u << 10;

struct Sink {
    std::string* text;
    size_t cap;
};

// libcurl takes a return value other than the delivered byte count as a write error and ends the
// transfer. The bound is tested before appending, so the text stays within cap: with 65,000 header
// bytes held and 600 arriving, 65,600 exceeds 65,536 and the block is dropped whole.
size_t Append(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<Sink*>(user);
    size_t n = size * count;
    if (s->text->size() + n > s->cap) return 0;  // aborts the transfer
    s->text->append(data, n);
    return n;
}

struct Progress {
    curl_off_t total = 0, sent = 0;
};

// Keeps the latest upload counters, overwriting earlier ones, for the uploadSent test after the
// transfer. A nonzero return would make libcurl abort.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* p = static_cast<Progress*>(user);
    p->total = ulTotal;
    p->sent = ulNow;
    return 0;
}

bool IsTlsFailure(CURLcode c) {
    return c == CURLE_SSL_CONNECT_ERROR || c == CURLE_PEER_FAILED_VERIFICATION || c == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
           c == CURLE_SSL_CERTPROBLEM;
}
}  // namespace

// Characters that would end or split the host part of a URL are refused: "[::1]" passes, while
// "door:80", "a/b" and "u@door" do not, since a colon is accepted just inside brackets.
bool IsPlainHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.front() == '[') {
        if (host.back() != ']') return false;
        for (size_t i = 1; i + 1 < host.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') return false;
        return true;
    }
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

std::string PercentEncode(const std::string& text) { return kdx::crypto::PercentEncode(text); }

std::string Md5Hex(const std::string& text) { return MD5Hex(text.data(), text.size()); }

char* MallocCopy(const std::string& text) {
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (p) {
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = 0;
    }
    return p;
}

StationReply PerformStationRequest(const StationRequest& r) {
    StationReply reply;
    // This code stands for a refused host and for a handle that could not be set up; the later
    // returns replace it.
    reply.code = CURLE_FAILED_INIT;
    if (!IsPlainHost(r.host)) return reply;
    std::string pin;
    if (r.https && !EnsureStationPin(r.host, r.port, &pin)) {
        reply.code = CURLE_COULDNT_CONNECT;
        return reply;
    }
    CurlSocket curl(false);
    if (!curl.easyInit()) return reply;
    if (r.https) curl.setPinnedSha256(pin.c_str());

    std::string url =
        std::string(r.https ? "https" : "http") + "://" + r.host + ":" + std::to_string(r.port) + "/" + r.target;
    curl_slist* list = nullptr;
    for (Line line : r.lines) {
        switch (line) {
        case Line::Origin: list = curl.slistAppend(("Origin: " + r.host).c_str()); break;
        case Line::Form: list = curl.slistAppend("Content-Type: application/x-www-form-urlencoded"); break;
        case Line::Accept: list = curl.slistAppend("Accept: application/xml"); break;
        case Line::Multipart: list = curl.slistAppend("Content-Type: multipart/form-data"); break;
        }
    }
    if (list) curl.easySetopt(CURLOPT_HTTPHEADER, static_cast<void*>(list));
    if (r.cookie) curl.easySetopt(CURLOPT_COOKIE, const_cast<char*>(r.cookie));
    if (r.form) {
        curl.easySetopt(CURLOPT_POST, 1);
        // libcurl does not copy this body, so the string behind r.form has to live until
        // easyPerform returns.
        curl.easySetopt(CURLOPT_POSTFIELDS, const_cast<char*>(r.form->c_str()));
        curl.easySetopt(CURLOPT_POSTFIELDSIZE, static_cast<int>(r.form->size()));
    }
    std::string userpwd;
    if (r.basicUser && r.basicPassword) {
        userpwd = *r.basicUser + ":" + *r.basicPassword;
        curl.easySetopt(CURLOPT_HTTPAUTH, static_cast<int>(CURLAUTH_BASIC));
        curl.easySetopt(CURLOPT_USERPWD, userpwd.data());
    }
    if (r.fileData) {
        // POST first: set afterwards it would turn the form back into a plain body.
        curl.easySetopt(CURLOPT_POST, 1);
        curl.formadd("file", r.fileName ? r.fileName : "user_data.csv", r.fileData->data(), static_cast<long>(r.fileData->size()),
                     "application/octet-stream");
    }
    // Replies are gathered here, with a bound the station cannot pass.
    Sink body{&reply.body, kMaxBody}, header{&reply.header, kMaxHeader};
    curl_write_callback append = &Append;
    curl.easySetopt(CURLOPT_WRITEFUNCTION, reinterpret_cast<void*>(append));
    curl.easySetopt(CURLOPT_WRITEDATA, &body);
    curl.easySetopt(CURLOPT_HEADERFUNCTION, reinterpret_cast<void*>(append));
    curl.easySetopt(CURLOPT_HEADERDATA, &header);
    Progress progress;
    curl_xferinfo_callback onProgress = &OnProgress;
    curl.easySetopt(CURLOPT_XFERINFOFUNCTION, reinterpret_cast<void*>(onProgress));
    curl.easySetopt(CURLOPT_XFERINFODATA, &progress);
    curl.easySetopt(CURLOPT_NOPROGRESS, 0);
    // Each exchange stands alone: no connection or TLS session outlives it.
    curl.easySetopt(CURLOPT_FORBID_REUSE, 1);
    curl.easySetopt(CURLOPT_SSL_SESSIONID_CACHE, 0);
    // A station answers where it is asked: a redirect is not followed, so
    // neither the session cookie nor a password can be led to another host.
    curl.easySetopt(CURLOPT_FOLLOWLOCATION, 0);

    reply.ok = curl.easyPerform(url.c_str());
    reply.code = curl.getLastError();
    // The total must be above zero so that a request without a body does not count as sent. With
    // 5,000 of 5,000 bytes reported it is true, with 4,096 of 5,000 false.
    reply.uploadSent = progress.total > 0 && progress.sent == progress.total;
    if (!reply.ok && r.https && IsTlsFailure(reply.code)) CheckPinMismatch(r.host, r.port);
    return reply;
}

}  // namespace kdx::device
