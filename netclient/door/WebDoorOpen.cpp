// The door station's web door opening.
//
// Sections: settings / one request / admin login and the open-door switch /
//           the two open methods / export
#include "netclient/door/WebDoorOpen.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "common/crypto/codec.h"
#include "egserver/device/StationReply.h"
#include "egserver/device/StationSecrets.h"
#include "netclient/NQNetClient.h"
#include "netclient/core/Library.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/core/TextHelpers.h"
#include "socket/CurlSocket.h"

namespace netclient {
namespace {
constexpr char kDisabled[] = "HTTP API open door function is disable";
constexpr char kAdmin[] = "admin";

// ---- settings -------------------------------------------------------------------------------

std::mutex g_settingLock;
std::string g_loginConstant = kdx::station::kDefaultLoginConstant;

// ---- one request ----------------------------------------------------------------------------

struct Reply {
    bool ok = false;  // the exchange completed
    std::string header, body;
};

std::string Field(const Reply& r, const char* tag, bool* found) {
    std::string v;
    *found = kdx::device::FindTagText(r.body, tag, &v);
    return v;
}

// A host the URL carries as it is: letters, digits, '.', '-', ':' and brackets.
bool PlainHost(const char* host) {
    if (!host || !*host) return false;
    for (const char* p = host; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && !std::strchr(".-:[]", *p)) return false;
    return true;
}

// The station's pinned certificate, pinned on first contact.
std::string StationPin(const std::string& host, int port) {
    std::string pin = ServerPin(host, port);
    if (!pin.empty()) return pin;
    const std::string hex = PresentedFingerprint(host, port);
    if (hex.empty()) return {};
    SetServerPin(host, port, hex);
    NetLog("door station %s:%d pinned on first contact: %s", host.c_str(), port, hex.c_str());
    return hex;
}

class Station {
public:
    Station(const char* host, int port, bool tls) : host_(host), port_(port), tls_(tls) {}
    bool Tls() const { return tls_; }
    void UpgradeToTls() { tls_ = true; }

    // pathAndQuery starts with '/'; basic sends the admin credentials.
    Reply Get(const std::string& pathAndQuery, const std::string& cookie = {},
              const std::string* basicPassword = nullptr) {
        Reply r;
        CurlSocket c(false);
        if (!c.easyInit()) return r;
        if (tls_) {
            const std::string pin = StationPin(host_, port_);
            if (pin.empty() || !c.setPinnedSha256(pin.c_str())) return r;
        }
        if (!cookie.empty()) c.easySetopt(CURLOPT_COOKIE, const_cast<char*>(cookie.c_str()));
        if (basicPassword) {
            c.easySetopt(CURLOPT_HTTPAUTH, int(CURLAUTH_BASIC));
            c.easySetopt(CURLOPT_USERNAME, const_cast<char*>(kAdmin));
            c.easySetopt(CURLOPT_PASSWORD, const_cast<char*>(basicPassword->c_str()));
        }
        const std::string url =
            std::string(tls_ ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_) + pathAndQuery;
        r.ok = c.easyPerform(url.c_str());
        r.header = c.getResponseHeader();
        r.body = c.getResponseBody();
        return r;
    }

private:
    std::string host_;
    int port_;
    bool tls_;
};

std::string Enc(const char* text) { return kdx::crypto::PercentEncode(text ? text : ""); }

// ---- admin login and the open-door switch -----------------------------------------------------------

// The session cookie, or empty when the login failed.
std::string AdminLogin(Station& st, const std::string& password) {
    Reply r = st.Get("/goform/login?cmd=login&user=admin&type=0");
    bool has = false;
    std::string code = Field(r, "ResCode", &has);
    bool hasChallenge = false;
    const std::string challenge = Field(r, "ChallengeCode", &hasChallenge);
    if (!r.ok || !has || std::atoi(code.c_str()) != 0 || !hasChallenge) return {};
    const std::string answer = MD5Hex((challenge + ":" + StationLoginConstant() + ":" + password).c_str());
    r = st.Get("/goform/login?cmd=login&user=admin&authcode=" + answer + "&type=0");
    code = Field(r, "ResCode", &has);
    if (!r.ok || !has || std::atoi(code.c_str()) != 0) return {};
    std::string cookie;
    for (size_t at = r.header.find("Set-Cookie: "); at != std::string::npos; at = r.header.find("Set-Cookie: ", at)) {
        at += 12;
        const size_t end = r.header.find("\r\n", at);
        cookie += r.header.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return cookie;
}

bool SwitchOpenDoor(Station& st, const std::string& cookie, bool on) {
    Reply r = st.Get(std::string("/goform/config?cmd=set&P15424=") + (on ? "1" : "0"), cookie);
    bool has = false;
    const std::string code = Field(r, "ResCode", &has);
    return r.ok && has && std::atoi(code.c_str()) == 0;
}

// Switches the function on for this open; the cookie is kept to switch it
// off again. False when the login or the switch failed.
bool EnableForThisOpen(Station& st, const std::string& password, std::string* cookie) {
    *cookie = AdminLogin(st, password);
    if (cookie->empty()) {
        NetLog("door station: the admin login failed");
        return false;
    }
    return SwitchOpenDoor(st, *cookie, true);
}

// ---- the two open methods -------------------------------------------------------------------------

// One transfer with the scheme rule: a failure moves http up to https once;
// https failures are final.
Reply GetWithRetry(Station& st, const std::string& pathAndQuery, int* attempts, const std::string* basic = nullptr) {
    for (;;) {
        Reply r = st.Get(pathAndQuery, {}, basic);
        if (r.ok || *attempts > 0 || st.Tls()) return r;
        st.UpgradeToTls();
        ++*attempts;
    }
}

int OpenByPin(Station& st, const char* pin, const std::string& password, int type, std::string* cookie) {
    const std::string query = "/goform/apicmd?remotepin=" + Enc(pin) + "&type=" + std::to_string(type);
    for (int attempts = 0;;) {
        Reply r = GetWithRetry(st, query, &attempts, &password);
        if (!r.ok) return -8;
        bool has = false;
        const std::string code = Field(r, "ResCode", &has);
        if (!has) return -8;
        if (std::atoi(code.c_str()) == 0) return 0;
        bool hasMsg = false;
        if (Field(r, "RetMsg", &hasMsg) != kDisabled) return -8;
        if (!cookie->empty() || !EnableForThisOpen(st, password, cookie) || attempts > 0) return -11;
        ++attempts;
    }
}

int OpenByChallenge(Station& st, const char* pin, const std::string& password, int type, std::string* cookie) {
    for (int attempts = 0;;) {
        Reply r = GetWithRetry(st, "/goform/apicmd?cmd=0&user=admin", &attempts);
        if (!r.ok) return -8;
        bool has = false;
        const std::string code = Field(r, "ResCode", &has);
        if (!has) return OpenByPin(st, pin, password, type, cookie);
        if (std::atoi(code.c_str()) != 0) {
            bool hasMsg = false;
            if (Field(r, "RetMsg", &hasMsg) != kDisabled) return -8;
            if (!cookie->empty() || !EnableForThisOpen(st, password, cookie) || attempts > 0) return -11;
            ++attempts;
            continue;
        }
        bool hasChallenge = false, hasId = false;
        const std::string challenge = Field(r, "ChallengeCode", &hasChallenge);
        const std::string id = Field(r, "IDCode", &hasId);
        if (!hasChallenge || !hasId) return -8;
        const std::string answer = MD5Hex((challenge + ":" + (pin ? pin : "") + ":" + password).c_str());
        r = st.Get("/goform/apicmd?cmd=1&user=admin&authcode=" + answer + "&idcode=" + Enc(id.c_str()) +
                   "&type=" + std::to_string(type));
        const std::string result = Field(r, "ResCode", &has);
        if (!r.ok || !has) return -8;
        return std::atoi(result.c_str()) == 0 ? 0 : -14;
    }
}
}  // namespace

bool SetStationLoginConstant(const char* value) {
    if (!value || !*value) return false;
    std::lock_guard<std::mutex> lk(g_settingLock);
    g_loginConstant = value;
    return true;
}

std::string StationLoginConstant() {
    std::lock_guard<std::mutex> lk(g_settingLock);
    return g_loginConstant;
}

int OpenStationDoor(const char* host, int port, int https, const char* pin, const char* adminPassword, int type) {
    if (!PlainHost(host) || port <= 0 || port > 65535) return -8;
    Station st(host, port, https == 1);
    const std::string password = adminPassword ? adminPassword : "";
    std::string cookie;  // set once this call switched the function on
    const int result = OpenByChallenge(st, pin, password, type, &cookie);
    // The station is left as it was: a function this call switched on goes off again.
    if (!cookie.empty() && !SwitchOpenDoor(st, cookie, false))
        NetLog("door station %s:%d: the open-door function could not be switched off again", host, port);
    return result;
}

}  // namespace netclient

// ---- export ---------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientKDXOpenDoor(const char* host, int port, int https, const char* pin,
                                                 const char* adminPassword, uint32_t, int type) {
    return netclient::OpenStationDoor(host, port, https, pin, adminPassword, type);
}

extern "C" NQNET_API int NQNET_ClientSetStationLoginConstant(const char* value) {
    return netclient::SetStationLoginConstant(value) ? 1 : 0;
}
