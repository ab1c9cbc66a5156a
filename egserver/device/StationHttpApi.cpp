// The door stations' HTTP(S) interface: login, cards and card groups, door
// opening and door settings, card import, schedules and holidays. Each call
// is one or a few self-contained requests of the station request frame.
//
// Sections: result mapping / login and ping / cards and groups / doors /
// import, schedules, holidays / settings and pins
#include <string>

#include "egserver/device/DeviceHost.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/StationHttp.h"
#include "egserver/device/StationReply.h"

using namespace kdx::device;

// ---- result mapping -----------------------------------------------------------------
namespace {
// Turns null into an empty string, since building a std::string from a null pointer is undefined.
// A null host thus ends as an empty one, which IsPlainHost refuses before any request is sent.
std::string Str(const char* s) { return s ? s : ""; }

StationReply Get(const char* host, int port, int https, std::string target, std::initializer_list<Line> lines,
                 const char* cookie) {
    StationRequest r;
    r.host = Str(host);
    r.port = port;
    r.https = https != 0;
    r.target = std::move(target);
    r.lines = lines;
    r.cookie = cookie;
    return PerformStationRequest(r);
}

// The request holds a pointer to the local body, which lives long enough because
// PerformStationRequest returns after the transfer has ended. A null form still goes out as a
// POST, with an empty body, because r.form itself is set.
StationReply Post(const char* host, int port, int https, std::string target, const char* cookie, const char* form) {
    StationRequest r;
    r.host = Str(host);
    r.port = port;
    r.https = https != 0;
    r.target = std::move(target);
    r.lines = {Line::Origin, Line::Form, Line::Accept};
    r.cookie = cookie;
    std::string body = Str(form);
    r.form = &body;
    return PerformStationRequest(r);
}

std::string Code(const StationReply& r) {
    std::string c;
    return FindResultCode(r.body, &c) ? c : std::string();
}

std::string Message(const StationReply& r) {
    std::string m;
    return FindTagText(r.body, "RetMsg", &m) ? m : std::string();
}

// A code that reads as 7 becomes -7. One that reads as zero or below becomes -1, so a failure
// cannot come out as 0 or as a positive number.
int Negated(const std::string& code) {
    int n = ResultCodeNumber(code);
    return n > 0 ? -n : -1;
}

// 0 for "0", -1 for anything else.
int ZeroOrMinusOne(const StationReply& r) { return r.ok && IsSuccessCode(Code(r)) ? 0 : -1; }

// 0, the failing code negated, or -1.
int ZeroOrNegated(const StationReply& r) {
    if (!r.ok) return -1;
    std::string c = Code(r);
    if (c.empty()) return -1;
    return IsSuccessCode(c) ? 0 : Negated(c);
}

// Read functions: 0 with the body; a failing code (negated when passCode,
// else -1); without a code -401 for an expired session, else -1.
int ReadBody(const StationReply& r, char** out, bool passCode) {
    if (!r.ok) return -1;
    std::string c = Code(r);
    if (c.empty()) return r.HeaderHas("401 Unauthorized") ? -401 : -1;
    if (!IsSuccessCode(c)) return passCode ? Negated(c) : -1;
    if (!out) return 0;
    *out = MallocCopy(r.body);
    return *out ? 0 : -1;
}

// Query text the caller formats is appended as it stands; it must not carry
// line breaks or spaces into the request line.
bool PlainQuery(const char* q) {
    // Null counts as empty and passes. "id=3&name=x" passes too, so a caller may give several
    // parameters, while "id=3 4" is refused. A "#" would start a fragment, which is not sent to
    // the station. The cast to unsigned keeps bytes above 0x7f from comparing as negative, and so
    // as control characters, where char is signed.
    for (const char* p = q ? q : ""; *p; ++p)
        if (static_cast<unsigned char>(*p) <= ' ' || *p == '#' || *p == 0x7f) return false;
    return true;
}
}  // namespace

// ---- login and ping ------------------------------------------------------------------------
extern "C" int NQNET_KDXLogin(const char* host, int port, int https, const char* user, const char* password,
                              char** cookieOut, char** sidOut) {
    // Login takes two requests: the first fetches a challenge, the second answers it with a hash,
    // so the password itself does not appear in the URL. Both share this base, in which the user
    // name is encoded so that a "&" in it cannot start another parameter.
    std::string base = "goform/login?cmd=login&user=" + PercentEncode(Str(user));
    StationReply first = Get(host, port, https, base + "&type=0", {Line::Origin}, nullptr);
    if (!first.ok) return -1;
    std::string code = Code(first);
    if (code.empty()) return first.HeaderHas("200 Data follows") ? -2 : -1;
    if (ResultCodeNumber(code) != 0 || code.find_first_not_of("0123456789") != std::string::npos) return -1;
    std::string challenge;
    if (!FindTagText(first.body, "ChallengeCode", &challenge)) return -1;

    // The order of the three parts and the colons between them are part of the hash: challenge
    // "ab12" and password "pw" give the MD5 of "ab12:", the login constant and ":pw" joined
    // together.
    std::string auth = Md5Hex(challenge + ":" + LoginConstant() + ":" + Str(password));
    StationReply second = Get(host, port, https, base + "&authcode=" + auth + "&type=0", {Line::Origin}, nullptr);
    if (!second.ok) return -1;
    code = Code(second);
    if (code.empty()) return -1;
    if (!IsSuccessCode(code)) return -401;

    std::string cookie;
    const std::string key = "Set-Cookie: ";
    // Joins the values of the Set-Cookie lines, attributes included, each closed by ";". The lines
    // "Set-Cookie: a=1; Path=/" and "Set-Cookie: b=2" give "a=1; Path=/;b=2;", and a sid of 9 then
    // makes it end in "sid=9". The search resumes behind the key just found, so the loop moves
    // forward and ends.
    for (size_t p = second.header.find(key); p != std::string::npos; p = second.header.find(key, p)) {
        p += key.size();
        size_t end = second.header.find_first_of("\r\n", p);
        cookie += second.header.substr(p, end == std::string::npos ? std::string::npos : end - p) + ";";
    }
    std::string sid;
    // The sid is demanded just when the caller asks for it; a reply without one then fails the
    // login before either output is written.
    if (sidOut) {
        if (!FindTagText(second.body, "sid", &sid)) return -1;
        cookie += "sid=" + sid;
    }
    if (!cookieOut) return 0;
    *cookieOut = MallocCopy(cookie);
    if (sidOut) *sidOut = MallocCopy(sid);
    return 0;
}

extern "C" int NQNET_KDXPing(const char* host, int port, int https, const char* cookie, const char* body) {
    return ZeroOrMinusOne(Post(host, port, https, "cgi-bin/api-get_phone_status", cookie, body));
}

// ---- cards and groups ------------------------------------------------------------------------
namespace {
// Page("group", 2, 50) gives "goform/config?cmd=get&type=group&page=2&page_size=50". The type goes
// in unencoded, so it has to be a plain literal, as both callers pass.
std::string Page(const char* type, int page, int pageSize) {
    return std::string("goform/config?cmd=get&type=") + type + "&page=" + std::to_string(page) +
           "&page_size=" + std::to_string(pageSize);
}
}  // namespace

// Failing station codes are folded into -1 here, whereas NQNET_KDXGetCardGroups passes them on
// negated; -401 for an expired session comes through in both.
extern "C" int NQNET_KDXGetCards(const char* host, int port, int https, const char* cookie, int page, int pageSize,
                                 char** xmlOut, void*) {
    return ReadBody(Get(host, port, https, Page("user_list", page, pageSize), {Line::Origin, Line::Accept}, cookie),
                    xmlOut, false);
}

extern "C" int NQNET_KDXAddCard(const char* host, int port, int https, const char* cookie, const char* form) {
    return ZeroOrMinusOne(Post(host, port, https, "goform/config?cmd=add", cookie, form));
}

extern "C" int NQNET_KDXModifyCard(const char* host, int port, int https, const char* cookie, const char* form) {
    return ZeroOrMinusOne(Post(host, port, https, "goform/config?cmd=set", cookie, form));
}

extern "C" int NQNET_KDXDeleteCard(const char* host, int port, int https, const char* cookie, const char* form) {
    return ZeroOrNegated(Post(host, port, https, "goform/config?cmd=del", cookie, form));
}

extern "C" int NQNET_KDXAddCardGroup(const char* host, int port, int https, const char* cookie, const char* form) {
    return ZeroOrMinusOne(Post(host, port, https, "goform/config?cmd=add&type=group", cookie, form));
}

extern "C" int NQNET_KDXSetCardGroup(const char* host, int port, int https, const char* cookie, const char* query) {
    if (!PlainQuery(query)) return -1;
    return ZeroOrNegated(Get(host, port, https, "goform/config?cmd=set&type=group&" + Str(query),
                             {Line::Origin, Line::Form, Line::Accept}, cookie));
}

extern "C" int NQNET_KDXDeleteCardGroup(const char* host, int port, int https, const char* cookie, const char* query) {
    if (!PlainQuery(query)) return -1;
    return ZeroOrMinusOne(Get(host, port, https, "goform/config?cmd=del&type=group&" + Str(query),
                              {Line::Origin, Line::Form, Line::Accept}, cookie));
}

extern "C" int NQNET_KDXGetCardGroups(const char* host, int port, int https, const char* cookie, int page, int pageSize,
                                      char** xmlOut, void*) {
    return ReadBody(Get(host, port, https, Page("group", page, pageSize), {Line::Origin, Line::Accept}, cookie), xmlOut,
                    true);
}

// ---- doors ---------------------------------------------------------------------------------------
namespace {
// Compared byte for byte with the station's RetMsg, so its wording must stay as it is.
// NQNET_KDXOpenDoor and PinFallback need the whole message to equal it; the other two open-door
// functions look for it anywhere in the message.
const char kDisabled[] = "HTTP API open door function is disable";

bool Locked(const StationReply& r) { return r.BodyHas("403 Forbidden") && r.BodyHas("the user is locked"); }

std::string ChallengeTarget(const std::string& account) { return "goform/apicmd?cmd=0&user=" + PercentEncode(account); }

// Builds the second step from the challenge and id of the first step's reply. The PIN and password
// enter just through the MD5 of "challenge:pin:password", while the id is sent back readable.
std::string ConfirmTarget(const std::string& account, const std::string& challenge, const std::string& id,
                          const char* pin, const char* password, int type) {
    return "goform/apicmd?cmd=1&user=" + PercentEncode(account) +
           "&authcode=" + Md5Hex(challenge + ":" + Str(pin) + ":" + Str(password)) + "&idcode=" + PercentEncode(id) +
           "&type=" + std::to_string(type);
}

// Switches the station's HTTP open-door function on.
bool EnableOpenDoor(const char* host, int port, bool https, const char* cookie) {
    StationReply r = Get(host, port, https, "goform/config?cmd=set&P15424=1", {}, cookie);
    std::string c = Code(r);
    return r.ok && !c.empty() && ResultCodeNumber(c) == 0;
}

// A failed request is tried once more over https when it went over http;
// never the other way round, so a station is not silently reached without TLS.
StationReply GetUpgrading(const char* host, int port, bool* https, const std::string& target,
                          const StationRequest* basic = nullptr) {
    for (int pass = 0; pass < 2; ++pass) {
        StationRequest r;
        r.host = Str(host);
        r.port = port;
        // The flag is read and written: once the second pass has switched it on, the caller's
        // later steps use https as well. The port stays the same for both passes.
        r.https = *https;
        r.target = target;
        if (basic) {
            r.basicUser = basic->basicUser;
            r.basicPassword = basic->basicPassword;
        }
        StationReply reply = PerformStationRequest(r);
        // A completed exchange is returned even when the station refuses the request, as the retry
        // is for failed transfers. On the second pass *https is true, so the loop returns here at
        // the latest.
        if (reply.ok || *https) return reply;
        *https = true;
    }
    return {};
}
}  // namespace

// Opens a door in two steps, without retrying or switching the function on. Refusals give -14 for
// credentials, -16 for a locked user, -17 for a first reply lacking code or id, -19 for a disabled
// function, and -8 for the rest. A 401 header means -19 in the first step but -14 in the second.
extern "C" int NQNET_KDXOpenDoorByChallengeCode(const char* host, int port, int https, const char* cookie,
                                                const char* pin, const char* password) {
    const std::string account = AdminAccount();
    StationReply r = Get(host, port, https, ChallengeTarget(account), {Line::Origin}, cookie);
    if (!r.ok) return -8;
    if (r.HeaderHas("401 Unauthorized")) return -19;
    std::string code = Code(r);
    if (code.empty()) return Locked(r) ? -16 : r.BodyHas("401 Unauthorized") ? -19 : -17;
    if (!IsSuccessCode(code)) {
        std::string m = Message(r);
        if (m.find(kDisabled) != std::string::npos) return -19;
        if (m.find("Authentication error") != std::string::npos || m.find("HTTP API pwd empty") != std::string::npos)
            return -14;
        return -8;
    }
    std::string challenge, id;
    if (!FindTagText(r.body, "ChallengeCode", &challenge)) return -8;
    if (!FindTagText(r.body, "IDCode", &id)) return Locked(r) ? -16 : -17;
    r = Get(host, port, https, ConfirmTarget(account, challenge, id, pin, password, 0), {Line::Origin}, cookie);
    if (!r.ok) return -8;
    if (r.HeaderHas("401 Unauthorized")) return -14;
    std::string m = Message(r);
    // The message is judged before the code, so either of these texts decides the result even
    // beside a success code.
    if (m.find(kDisabled) != std::string::npos) return -19;
    if (m.find("Authentication error") != std::string::npos) return -14;
    return IsSuccessCode(Code(r)) ? 0 : -8;
}

extern "C" int NQNET_KDXOpenDoorByBase(const char* host, int port, int https, const char* cookie, const char* pin,
                                       const char* password) {
    const std::string account = AdminAccount(), pass = Str(password);
    StationRequest req;
    req.host = Str(host);
    req.port = port;
    req.https = https != 0;
    req.target = "goform/apicmd?remotepin=" + PercentEncode(Str(pin)) + "&type=1";
    req.lines = {Line::Origin, Line::Accept};
    req.cookie = cookie;
    req.basicUser = &account;
    req.basicPassword = &pass;
    StationReply r = PerformStationRequest(req);
    if (!r.ok) return -8;
    if (r.HeaderHas("403 Forbidden") && r.BodyHas("the user is locked")) return -16;
    if (r.HeaderHas("401 Unauthorized")) return -14;
    std::string m = Message(r);
    if (m.find(kDisabled) != std::string::npos) return -19;
    if (m.find("Authentication error") != std::string::npos) return -14;
    return IsSuccessCode(Code(r)) ? 0 : -8;
}

namespace {
// Sends the PIN in one request with basic authentication, for stations that answer the challenge
// request without a code. If the station reports the function as disabled, it is switched on and
// the request is sent once more; a second such report, or a failed switch, gives -11. The cookie
// serves the switch alone, and https carries an upgrade from one step to the next.
int PinFallback(const char* host, int port, bool https, const char* cookie, const char* pin, const char* password,
                int type) {
    const std::string account = AdminAccount(), pass = Str(password);
    StationRequest basic;
    basic.basicUser = &account;
    basic.basicPassword = &pass;
    const std::string target = "goform/apicmd?remotepin=" + PercentEncode(Str(pin)) + "&type=" + std::to_string(type);
    for (int attempt = 0; attempt < 2; ++attempt) {
        StationReply r = GetUpgrading(host, port, &https, target, &basic);
        if (!r.ok) return -8;
        if (IsSuccessCode(Code(r))) return 0;
        if (Message(r) != kDisabled) return -8;
        if (attempt == 1 || !EnableOpenDoor(host, port, https, cookie)) return -11;
    }
    return -11;
}
}  // namespace

// Opens a door by challenge and answer, going to PinFallback when the first reply has no code. A
// disabled function is switched on once, after which the loop starts over and fetches a fresh
// challenge. Returns -11 when the function stays disabled, -14 when the station rejects the answer
// and -8 for other failures on this path. The unnamed int parameter is ignored.
extern "C" int NQNET_KDXOpenDoor(const char* host, int port, int https, const char* cookie, const char* pin,
                                 const char* password, int, int type) {
    const std::string account = AdminAccount();
    bool tls = https == 1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        StationReply r = GetUpgrading(host, port, &tls, ChallengeTarget(account));
        if (!r.ok) return -8;
        std::string code = Code(r);
        if (code.empty()) return PinFallback(host, port, tls, cookie, pin, password, type);
        if (!IsSuccessCode(code)) {
            std::string m;
            if (!FindTagText(r.body, "RetMsg", &m)) return -8;
            if (m != kDisabled) return -8;
            if (attempt == 1 || !EnableOpenDoor(host, port, tls, cookie)) return -11;
            continue;
        }
        std::string challenge, id;
        if (!FindTagText(r.body, "ChallengeCode", &challenge) || !FindTagText(r.body, "IDCode", &id)) return -8;
        StationRequest confirm;
        confirm.host = Str(host);
        confirm.port = port;
        confirm.https = tls;
        confirm.target = ConfirmTarget(account, challenge, id, pin, password, type);
        // Sent directly and not through GetUpgrading, so an answer that fails in transfer is not
        // sent a second time and the call ends with -8.
        r = PerformStationRequest(confirm);
        code = Code(r);
        if (!r.ok || code.empty()) return -8;
        return ResultCodeNumber(code) == 0 ? 0 : -14;
    }
    return -11;
}

extern "C" int NQNET_KDXSetKeepDoorOpen(const char* host, int port, int https, const char* cookie, const char* form) {
    return ZeroOrMinusOne(Post(host, port, https, "goform/config?cmd=set&type=sch_open_door", cookie, form));
}

extern "C" int NQNET_KDXGetKeepDoorOpen(const char* host, int port, int https, const char* cookie, char** xmlOut) {
    return ReadBody(Get(host, port, https, "goform/config?cmd=get&type=sch_open_door",
                        {Line::Origin, Line::Accept, Line::Form}, cookie),
                    xmlOut, true);
}

// Posts to the same target as NQNET_KDXModifyCard but reports more: -20 for a password conflict,
// otherwise the failing code negated. The message is looked at first, so a conflict gives -20
// whatever its failing code.
extern "C" int NQNET_KDXNvRamSet(const char* host, int port, int https, const char* cookie, const char* form) {
    StationReply r = Post(host, port, https, "goform/config?cmd=set", cookie, form);
    if (!r.ok) return -1;
    std::string c = Code(r);
    if (c.empty()) return -1;
    if (IsSuccessCode(c)) return 0;
    if (Message(r).find("Password conflict") != std::string::npos) return -20;
    return Negated(c);
}

// ---- import, schedules, holidays ----------------------------------------------------------------
extern "C" int NQNET_KDXImportCard(const char* host, int port, int https, const char* path, const char* cookie,
                                   int type, int dataType, int dupOption, void*, const char* data, char** replyOut) {
    // The upload page is named by the caller: a relative path, no way out of it.
    std::string page = Str(path);
    // Refuses "/cgi/up", "a/../b" and even "a..b". With the character test below, which admits no
    // "?", "&" or "%", the query consists of just the parameters added here.
    if (page.empty() || page.find("..") != std::string::npos || page.front() == '/') return -1;
    for (char c : page)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '.') return -1;
    StationRequest r;
    r.host = Str(host);
    r.port = port;
    r.https = https != 0;
    r.target = page + "?cmd=upload&type=" + std::to_string(type) + "&data_type=" + std::to_string(dataType) +
               "&dupopt=" + std::to_string(dupOption);
    r.lines = {Line::Origin, Line::Multipart, Line::Accept};
    r.cookie = cookie;
    // Copied up to the first zero byte, so the data has to be text. Null gives an empty string,
    // and the part is still sent.
    std::string content = Str(data);
    r.fileData = &content;
    StationReply reply = PerformStationRequest(r);
    // A completed exchange returns 0 whatever the station answered; its verdict is in the body
    // handed out through replyOut, which the other paths leave untouched.
    if (reply.ok) {
        if (replyOut) *replyOut = MallocCopy(reply.body);
        return 0;
    }
    // A station that takes longer than the time limit to answer a whole
    // upload is still importing it; one that never got it has failed.
    if (reply.code == CURLE_OPERATION_TIMEDOUT && reply.uploadSent) return 0;
    return -1;
}

extern "C" int NQNET_KDXGetCardSchedules(const char* host, int port, int https, const char* cookie, char** xmlOut,
                                         void*) {
    return ReadBody(
        Get(host, port, https, "goform/config?cmd=get&type=door_schedule", {Line::Origin, Line::Accept}, cookie),
        xmlOut, true);
}

extern "C" int NQNET_KDXGetCardHolidays(const char* host, int port, int https, const char* cookie, char** xmlOut,
                                        void*) {
    return ReadBody(Get(host, port, https, "goform/config?cmd=get&type=holiday", {Line::Origin, Line::Accept}, cookie),
                    xmlOut, true);
}

// ---- settings and pins ---------------------------------------------------------------------------
extern "C" int NQNET_KDXSetStationSetting(const char* name, const char* value) {
    return SetStationSetting(name, value) ? 0 : -1;
}

// Pins belong to a host and port pair, the same pair PerformStationRequest passes when it fetches
// the pin for an HTTPS request.
extern "C" int NQNET_KDXSetStationPin(const char* host, int port, const char* sha256Hex) {
    return SetStationPin(host, port, sha256Hex) ? 0 : -1;
}

extern "C" int NQNET_KDXSetPinCallback(NQNET_KDXPinCallback callback, void* context) {
    SetPinCallback(callback, context);
    return 0;
}
