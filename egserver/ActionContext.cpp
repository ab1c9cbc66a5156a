#include "egserver/ActionContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/crypto/codec.h"
#include "egserver/HostBridge.h"
#include "egserver/OlderInterface.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {
constexpr int kSendWaitMs = 5000;
constexpr size_t kMaxCookie = 99;  // the 100-byte buffer of the check, terminator included
}  // namespace

std::string PercentDecode(std::string_view v) { return kdx::crypto::PercentDecode(v); }

std::string ReplyHeader(size_t n) {
    char date[64];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    char head[512];
    std::snprintf(head, sizeof head,
                  "HTTP/1.0 200 OK\r\n"
                  "Content-Type: text/plain\r\n"
                  "Cache-Control: no-cache\r\n"
                  "Pragma: no-cache\r\n"
                  "Content-Length: %zu\r\n"
                  "Connection: keep-alive\r\n"
                  "Date: %s\r\n"
                  "Server: entrance guard server\r\n\r\n",
                  n, date);
    return head;
}

void ActionContext::Lock() {
    if (!lock_.owns_lock()) lock_ = std::unique_lock<std::mutex>(RequestMutex());
}

void ActionContext::Unlock() {
    if (lock_.owns_lock()) lock_.unlock();
}

bool ActionContext::CheckCookie() {
    std::string_view v;
    if (!Raw("usercookie=", &v, "\r\n")) v = {};
    Lock();
    int ok = 0;
    if (v.size() <= kMaxCookie && OlderInterfaceOn()) {
        // The older interface keeps its logins itself; the host is not asked.
        ok = CheckOlderCookie(v) ? 1 : 0;
    } else if (v.size() <= kMaxCookie) {
        char cookie[kMaxCookie + 1] = {};
        if (!v.empty()) std::memcpy(cookie, v.data(), v.size());
        CallHostData(0, cookie, NQEG_DATA_COOKIE_CHECK, &ok);
    }
    out = ok;
    if (ok == 0) {
        body = kAuthRequired;
        Unlock();
        return false;
    }
    return true;
}

void ActionContext::Call(int value, void* data, NQEGDataCode code) {
    Lock();
    CallHostData(value, data, code, &out);
}

bool ActionContext::Raw(std::string_view key, std::string_view* value, std::string_view term) const {
    return GetParamView(req.head, key, term, value);
}

bool ActionContext::Has(std::string_view key) const {
    std::string_view v;
    return Raw(key, &v);
}

int ActionContext::Int(std::string_view key, std::string_view term) const {
    std::string_view v;
    if (!Raw(key, &v, term)) return 0;
    std::string s = PercentDecode(v);
    long long n = std::strtoll(s.c_str(), nullptr, 10);
    if (n > INT32_MAX || n < INT32_MIN) n = static_cast<long long>(static_cast<uint32_t>(n));
    return static_cast<int>(static_cast<int64_t>(n));
}

float ActionContext::Float(std::string_view key) const {
    std::string_view v;
    if (!Raw(key, &v)) return 0.0f;
    return std::strtof(PercentDecode(v).c_str(), nullptr);
}

void ActionContext::Bytes(std::string_view key, void* field, size_t size, std::string_view term) {
    std::string_view v;
    if (!Raw(key, &v, term)) return;
    std::string s = PercentDecode(v);
    if (s.size() > size) {
        bad_ = true;
        return;
    }
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), s.size());
}

void ActionContext::Text(std::string_view key, char* field, size_t size, std::string_view term) {
    std::string_view v;
    if (!Raw(key, &v, term)) return;
    std::string s = PercentDecode(v);
    // Room for the terminator; an embedded zero would silently cut the text.
    if (s.size() >= size || s.find('\0') != std::string::npos) {
        bad_ = true;
        return;
    }
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), s.size());
}

bool ActionContext::SendRaw(const void* data, size_t n) {
    Unlock();
    return n == 0 || conn.WriteAll(data, n, kSendWaitMs);
}

bool ActionContext::SendHeader(size_t n) {
    std::string h = ReplyHeader(n);
    return SendRaw(h.data(), h.size());
}

bool ActionContext::SendOwn(const void* data, size_t n) { return SendHeader(n) && SendRaw(data, n); }

}  // namespace nqeg
