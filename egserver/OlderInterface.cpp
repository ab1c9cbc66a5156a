// Sections: switch and sessions / the exports / the actions
#include "egserver/OlderInterface.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <mutex>
#include <string>
#include <vector>

#include "common/crypto/random.h"
#include "common/crypto/scram.h"
#include "common/records/UserUnit.h"
#include "egserver/ActionContext.h"
#include "egserver/HostBridge.h"
#include "egserver/NQEGOlder.h"
#include "egserver/ServerCore.h"
#include "egserver/SharedRoutines.h"
#include "platform/base/files.h"

namespace nqeg {

// ---- switch and sessions ----------------------------------------------------------------
namespace {
constexpr size_t kCookieLength = 32;
// One session per account; the oldest goes when this many are held.
constexpr size_t kMaxSessions = 1024;

struct Session {
    std::string cookie;
    NQEG_LOGIN_RECORD commander;  // password field cleared
};

std::atomic<bool> g_on{false};
std::mutex g_lock;               // the two below
std::deque<Session> g_sessions;  // oldest first
NQEG_LOGIN_RECORD g_current{};   // the commander of the request being served
bool g_haveCurrent = false;

bool SameCookie(const std::string& a, std::string_view b) {
    return a.size() == b.size() && kdx::crypto::ConstantTimeEqual(reinterpret_cast<const uint8_t*>(a.data()),
                                                                  reinterpret_cast<const uint8_t*>(b.data()), a.size());
}

// A new login of an account replaces its earlier one (its cookie ends).
std::string StartSession(const NQEG_LOGIN_RECORD& login) {
    Session s;
    s.cookie = kdx::crypto::RandomText(kCookieLength);
    if (s.cookie.size() != kCookieLength) return {};
    s.commander = login;
    std::memset(s.commander.password, 0, sizeof s.commander.password);
    std::lock_guard<std::mutex> lock(g_lock);
    std::erase_if(g_sessions,
                  [&](const Session& e) { return std::strncmp(e.commander.user, login.user, sizeof login.user) == 0; });
    if (g_sessions.size() >= kMaxSessions) g_sessions.pop_front();
    g_sessions.push_back(s);
    return s.cookie;
}
}  // namespace

bool OlderInterfaceOn() { return g_on.load(); }
void SetOlderInterface(bool on) { g_on = on; }

void ClearOlderSessions() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_sessions.clear();
    g_haveCurrent = false;
    g_on = false;
}

bool CheckOlderCookie(std::string_view cookie) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_haveCurrent = false;
    if (cookie.empty()) return false;
    for (const Session& s : g_sessions)
        if (SameCookie(s.cookie, cookie)) {
            g_current = s.commander;
            g_haveCurrent = true;
            return true;
        }
    return false;
}

void EndOlderRequest() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_haveCurrent = false;
}

// ---- the actions -----------------------------------------------------------------------------
namespace {
constexpr char kLoginFailed[] = "Response=Error\r\nMessage=Login failed\r\n\r\n";

// The login's keys come from the request body ("user=...&password=..."),
// so that the password never stands in a URL.
bool BodyText(const std::string& body, std::string_view key, char* field, size_t size) {
    std::string_view v;
    if (!GetParamView(body, key, "&", &v)) return false;
    const std::string s = PercentDecode(v);
    if (s.size() >= size || s.find('\0') != std::string::npos) return false;
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), s.size());
    return true;
}

// A key the body may leave out (its field stays empty); false only for one
// that is there and does not fit.
bool OptionalBodyText(const std::string& body, std::string_view key, char* field, size_t size) {
    std::string_view v;
    return !GetParamView(body, key, "&", &v) || BodyText(body, key, field, size);
}

bool Login(ActionContext& c) {
    NQEG_LOGIN_RECORD login{};
    const std::string body = c.req.body + "&";
    if (!BodyText(body, "user=", login.user, 32) || !BodyText(body, "password=", login.password, 64) ||
        login.user[0] == '\0') {
        c.body = kLoginFailed;
        return true;
    }
    c.out = 0;
    c.Call(0, &login, static_cast<NQEGDataCode>(NQEG_OLD_LOGIN));
    std::memset(login.password, 0, sizeof login.password);
    const std::string cookie = c.out == 1 ? StartSession(login) : std::string();
    if (cookie.empty()) {
        c.body = kLoginFailed;
        return true;
    }
    char b[160];
    std::snprintf(b, sizeof b, "Response=Success\r\nRight=%d\r\nCookie=%s\r\n\r\n", login.rights, cookie.c_str());
    c.body = b;
    return true;
}

bool SearchDevices(ActionContext& c) {
    constexpr size_t kBytes = kOlderSearchRecordSize * kOlderSearchRecords;
    std::vector<char> buf(kBytes, 0);
    c.out = static_cast<int>(kBytes);
    c.Call(0, buf.data(), static_cast<NQEGDataCode>(NQEG_OLD_SEARCH_DEVICES));
    const size_t n = c.out <= 0 ? 0 : std::min(size_t(c.out), kBytes) / kOlderSearchRecordSize;
    c.SendOwn(buf.data(), n * kOlderSearchRecordSize);
    return false;
}

void ReadDevice(ActionContext& c, NQEG_DEVICE_ENTRY& d) {
    d.id = uint32_t(c.Int("id="));
    d.type = uint32_t(c.Int("type="));
    c.Text("name=", d.name, sizeof d.name);
    c.Text("addr=", d.address, sizeof d.address);
    c.Text("user=", d.user, sizeof d.user);
    c.Text("password=", d.password, sizeof d.password);
    c.Text("doorpin1=", d.doorPin1, sizeof d.doorPin1);
    c.Text("doorpin2=", d.doorPin2, sizeof d.doorPin2);
    d.protocol = uint8_t(c.Has("protocol=") ? c.Int("protocol=") : 1);
    d.transType = uint8_t(c.Int("trans="));
    d.rtspPort = uint16_t(c.Int("rtspport="));
    d.httpPort = uint16_t(c.Int("webport="));
}

bool DeviceAction(ActionContext& c, NQEGOlderDataCode code) {
    NQEG_DEVICE_ENTRY d{};
    ReadDevice(c, d);
    if (c.Bad()) {
        c.body = kError;
        return true;
    }
    c.out = 0;
    c.Call(code == NQEG_OLD_ADD_DEVICE ? 0 : int(d.id), code == NQEG_OLD_DELETE_DEVICE ? nullptr : &d,
           static_cast<NQEGDataCode>(code));
    c.body = c.out == 1 ? kSuccess : kError;
    return true;
}

bool AddDevice(ActionContext& c) { return DeviceAction(c, NQEG_OLD_ADD_DEVICE); }
bool ModifyDevice(ActionContext& c) { return DeviceAction(c, NQEG_OLD_MODIFY_DEVICE); }
bool DeleteDevice(ActionContext& c) { return DeviceAction(c, NQEG_OLD_DELETE_DEVICE); }

// Operator accounts: the list (no passwords; the host fills none) and one
// change, whose name and password come from the body as the login's do.
bool UserList(ActionContext& c) {
    std::vector<USER_UNIT> users(kOlderUserRecords);
    c.out = static_cast<int>(users.size() * sizeof(USER_UNIT));
    c.Call(0, users.data(), static_cast<NQEGDataCode>(NQEG_DATA_USER_LIST));
    const size_t n = c.out <= 0 ? 0 : std::min(size_t(c.out), users.size());
    c.SendOwn(users.data(), n * sizeof(USER_UNIT));
    return false;
}

bool SetUser(ActionContext& c) {
    USER_UNIT u{};
    const std::string body = c.req.body + "&";
    const int oper = c.Int("oper=");
    u.ID = uint32_t(c.Int("id="));
    u.Operate = c.Int("right=");
    if (c.Bad() || !OptionalBodyText(body, "user=", u.UserName, 32) ||
        !OptionalBodyText(body, "password=", u.Password, 64)) {
        c.body = kError;
        return true;
    }
    c.out = 0;
    c.Call(oper, &u, static_cast<NQEGDataCode>(NQEG_DATA_USER_SET));
    std::memset(u.Password, 0, sizeof u.Password);
    c.body = c.out == 1 ? kSuccess : kError;
    return true;
}

// A head portrait: the host names the file (its own folder); the library
// only reads it, whole or not at all.
bool DownloadPortrait(ActionContext& c) {
    char path[256] = {};
    c.out = 0;
    c.Call(c.Int("personnum="), path, static_cast<NQEGDataCode>(NQEG_DATA_HEAD_PORTRAIT_FILE));
    path[sizeof path - 1] = '\0';
    // Megabytes from the disk: read without holding up every other request.
    c.Unlock();
    std::string bytes;
    if (c.out == 1 && path[0] && !kdx::ReadFileBounded(path, bytes, kOlderPortraitBytes)) bytes.clear();
    c.SendOwn(bytes.data(), bytes.size());
    return false;
}

}  // namespace

bool FormUploadFile(const HttpRequest& r, std::string* name, std::string_view* bytes) {
    std::string_view boundary;
    if (!GetParamView(r.head, "boundary=", "\r\n", &boundary) || boundary.empty() || boundary.size() > 70) return false;
    const std::string open = "--" + std::string(boundary) + "\r\n";
    const std::string close = "\r\n--" + std::string(boundary) + "--";
    const std::string& body = r.body;
    if (body.compare(0, open.size(), open) != 0) return false;
    const size_t headEnd = body.find("\r\n\r\n", open.size());
    const size_t end = body.rfind(close);
    if (headEnd == std::string::npos || end == std::string::npos || end < headEnd + 4) return false;
    const std::string_view part(body.data() + open.size(), headEnd - open.size());
    const size_t at = part.find("filename=\"");
    const size_t quote = at == std::string_view::npos ? at : part.find('"', at + 10);
    if (quote == std::string_view::npos) return false;
    *name = std::string(part.substr(at + 10, quote - at - 10));
    *bytes = std::string_view(body.data() + headEnd + 4, end - headEnd - 4);
    return true;
}

namespace {

// Writes the file whole or not at all: a temporary file beside it, renamed.
bool WriteWhole(const std::string& folder, const std::string& name, std::string_view bytes) {
    return EnsureDirectory((folder + "/").c_str()) && kdx::WriteFileAtomic(folder + "/" + name, bytes, 0600);
}

// A head portrait upload: with the folder the host names (code 17, which
// answers only an operator who may) the first reply invites one form upload
// ("POST /upload", at most the body limit of a request) whose file name is
// the person number, all digits; the file is kept under that name.
bool UploadPortrait(ActionContext& c) {
    char folder[256] = {};
    c.out = 0;
    c.Call(0, folder, static_cast<NQEGDataCode>(NQEG_DATA_HEAD_PORTRAIT_FOLDER));
    folder[sizeof folder - 1] = '\0';
    if (c.out != 1 || !folder[0]) {
        c.body = kError;
        return true;
    }
    // The upload holds this request thread while it arrives: it counts as
    // one of the session's blocks read during a request.
    std::string_view cookie;
    if (!c.Raw("usercookie=", &cookie, "\r\n")) cookie = {};
    BlockAdmission admission{std::string(cookie)};
    if (!admission.Enter() || !admission.Reserve(kMaxBodyBytes)) {
        DebugTrace("uploadheadportrait: refused, the session or the server reads its most blocks already\n");
        c.body = kError;
        return true;
    }
    const std::string interim = ReplyHeader(sizeof kSuccess - 1) + kSuccess;
    if (!c.SendRaw(interim.data(), interim.size())) return false;
    HttpRequest upload;
    std::string name;
    std::string_view bytes;
    c.body = kError;
    if (c.reader.Next(upload, kHeaderWaitMs) != ReadStatus::kOk || upload.head.rfind("POST /upload ", 0) != 0 ||
        !FormUploadFile(upload, &name, &bytes))
        return true;
    if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos ||
        bytes.empty()) {
        // The name is the client's: only its start is traced.
        DebugTrace("uploadheadportrait: a file named \"%.32s\" of %zu bytes refused\n", name.c_str(), bytes.size());
        return true;
    }
    if (WriteWhole(folder, name, bytes)) c.body = "Response=Success\r\nMessage=Upload Done\r\n\r\n";
    return true;
}

struct OlderAction {
    const char* name;
    OlderHandler handler;
    bool needsCookie;
};
constexpr OlderAction kOlderActions[] = {
    {"login", Login, false},
    {"searchdevice", SearchDevices, true},
    {"adddevice", AddDevice, true},
    {"modifydevice", ModifyDevice, true},
    {"deletedevice", DeleteDevice, true},
    {"getuserlist", UserList, true},
    {"setuser", SetUser, true},
    {"downloadheadportrait", DownloadPortrait, true},
    {"uploadheadportrait", UploadPortrait, true},
};
}  // namespace

OlderHandler FindOlderAction(std::string_view name, bool* needsCookie) {
    for (const OlderAction& a : kOlderActions)
        if (name == a.name) {
            *needsCookie = a.needsCookie;
            return a.handler;
        }
    return nullptr;
}

OlderHandler FindPortraitAction(std::string_view name) {
    if (name == "downloadheadportrait") return DownloadPortrait;
    if (name == "uploadheadportrait") return UploadPortrait;
    return nullptr;
}

}  // namespace nqeg

// ---- the exports -----------------------------------------------------------------------------
extern "C" {

int NQEGSetOlderInterface(int enable) {
    if (!nqeg::Core()) return NQEG_ERR_RUNNING;
    nqeg::SetOlderInterface(enable != 0);
    return 0;
}

int NQEGServerGetCurCommender(void* record) {
    if (!record) return 0;
    std::lock_guard<std::mutex> lock(nqeg::g_lock);
    if (!nqeg::g_haveCurrent) return 0;
    std::memcpy(record, &nqeg::g_current, sizeof nqeg::g_current);
    return 1;
}

int NQEGServerEndLogin(const char* user) {
    if (!user) return 0;
    std::lock_guard<std::mutex> lock(nqeg::g_lock);
    const size_t before = nqeg::g_sessions.size();
    std::erase_if(nqeg::g_sessions, [&](const nqeg::Session& e) {
        return std::strncmp(e.commander.user, user, sizeof e.commander.user) == 0;
    });
    return nqeg::g_sessions.size() < before ? 1 : 0;
}

}  // extern "C"
