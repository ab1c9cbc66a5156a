// Sections: helpers / proxy / JSON commands / typed calls / login / reply helpers
#include "manager/shell/EntranceGuardServer.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "log/log.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"
#include "server/protocol/CommandTable.h"

// Null until a proxy is stored here, so code that uses it has to test it first, as the password
// dialog does.
CEntranceGuardServer* g_pEntranceGuardServer = nullptr;
// Atomic, so that one thread can read the handle while another stores it.
std::atomic<HWND> g_hMainFrameWnd{nullptr};
std::atomic<HWND> g_hImportWnd{nullptr};

// ---- helpers ------------------------------------------------------------------------------

namespace {

// Counts characters without the terminating zero. It limits the picture path of UploadHeadPortrait
// as well as the host.
constexpr size_t kMaxHostChars = 254;
// What the server may ask of the password derivation: below the server's
// own minimum a proof would be cheap to attack, far above it the login would
// stall the user-interface thread.
constexpr int kMinIterations = 4096;
constexpr int kMaxIterations = 10000000;

std::string Ansi(const std::wstring& text) { return kdx::ToNarrow(text); }

// Copies text into a fixed field with its terminating zero, cut to fit.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    // The "%s" keeps a percent sign in the text from being read as a format. A null text becomes
    // an empty field.
    std::snprintf(field, N, "%s", text ? text : "");
}

// A reply of the library as a parsed object: values read from whatever
// parsed, with their defaults for the rest.
void ParseReply(ZBJson& json, const char* reply, int replyLen) {
    if (reply && replyLen > 0) json.parse(reply, static_cast<size_t>(replyLen));
}

// Writes the keys that AddDevices and ModifyDevice have in common, so a key added here goes out
// with both requests.
void FillDeviceKeys(ZBJson& item, const DEVICE_UNIT& dev) {
    item.addString("name", Ansi(dev.Name));
    item.addNumber("type", static_cast<int>(dev.Type));
    item.addString("addr", Ansi(dev.Host));
    item.addString("rtsp_user", Ansi(dev.User));
    item.addString("rtsp_password", Ansi(dev.Password));
    item.addString("web_user", Ansi(dev.Field50));
    item.addString("web_password", Ansi(dev.Field51));
    item.addString("doorpinpassword", Ansi(dev.Field47));
    item.addString("doorpinpassword2", Ansi(dev.Field48));
    item.addNumber("rtspport", static_cast<int>(dev.RtspPort));
    item.addNumber("webport", static_cast<int>(dev.HttpPort));
    item.addNumber("https", dev.Field37 != 0 ? 1 : 0);
}

// A reply block of the library, freed however the call ends.
struct Reply {
    char* text = nullptr;
    int length = 0;
    // A Reply must not be copied, since both copies would free the same block.
    ~Reply() { delete[] text; }
};

}  // namespace

// ---- proxy --------------------------------------------------------------------------------

CEntranceGuardServer::CEntranceGuardServer() = default;

CEntranceGuardServer::~CEntranceGuardServer() { StopEventSubscription(); }

// A host that is too long gives an empty text and not a cut one, which could name another machine.
std::string CEntranceGuardServer::HostA() const {
    if (server_.Host.size() > kMaxHostChars) return {};
    return Ansi(server_.Host);
}

// ---- JSON commands ------------------------------------------------------------------------

int CEntranceGuardServer::SendCommand(int cmd, const char* dataText, char** reply, int* replyLen) {
    // Wraps a command in one envelope with its number, the session cookie and the data. A negative
    // result means failure. A block stored in reply belongs to the caller, who frees it with
    // delete[]. Both reply pointers may be null when no answer is wanted, as in ModifyDevice.
    ZBJson envelope(true);
    envelope.addNumber("cmd", cmd);
    envelope.addString("cookie", cookie_);
    // The data travels as a string and not as a nested object, so its quotes are escaped and the
    // receiver parses it separately.
    envelope.addString("data", dataText ? dataText : "");
    // HostA returns its text by value; the named copy keeps the characters alive during the call.
    const std::string host = HostA();
    return NQNET_KDXServerCommand(host.c_str(), Port(), cookie_.c_str(), envelope.writeBuffer(), reply, replyLen);
}

// Returns 0 when the device was added, 1 when the server skipped it, and otherwise the nonzero
// result of SendCommand.
int CEntranceGuardServer::AddDevices(const DEVICE_UNIT* dev) {
    if (!dev) return NQNET_MR_TRANSFER_FAILED;
    ZBJson data(true);
    IJson* list = data.addArray("list");
    ZBJson* item = list ? static_cast<ZBJsonArray*>(list)->addItem() : nullptr;
    if (!item) return NQNET_MR_TRANSFER_FAILED;
    FillDeviceKeys(*item, *dev);
    Reply reply;
    const int r = SendCommand(CMD_ADD_DEVICES, data.writeBuffer(), &reply.text, &reply.length);
    if (r != 0) return r;
    // The server skips a station whose address another one has; the caller
    // tells the person instead of showing an add that never happened.
    ZBJson answer(false);
    ParseReply(answer, reply.text, reply.length);
    // The defaults favour success: a reply without counts reads as added 1 and skipped 0 and gives
    // 0, while added 0 with skipped 1 gives 1.
    return answer.getNumber("added", 1) == 0 && answer.getNumber("skipped", 0) > 0 ? 1 : 0;
}

// Puts the keys at the top level of the data, not into a list as AddDevices does, and adds three
// more, among them the id of the device. The result of SendCommand is passed on unchanged.
int CEntranceGuardServer::ModifyDevice(const DEVICE_UNIT* dev) {
    if (!dev) return NQNET_MR_TRANSFER_FAILED;
    ZBJson data(true);
    FillDeviceKeys(data, *dev);
    data.addNumber("trans", static_cast<int>(dev->TransType));
    data.addNumber("id", static_cast<int>(dev->ID));
    data.addNumber("protocol", static_cast<int>(dev->Protocol));
    return SendCommand(CMD_MODIFY_DEVICE, data.writeBuffer(), nullptr, nullptr);
}

int CEntranceGuardServer::SetWorkShift(const WORK_SHIFT_UNIT* ws, int oper) {
    if (!ws) return NQNET_MR_TRANSFER_FAILED;
    ZBJson data(true);
    data.addNumber("oper", oper);
    // The name may fill its field without a terminating zero, so it is copied into a zeroed buffer
    // one byte longer.
    char name[sizeof ws->name + 1] = {};
    std::memcpy(name, ws->name, sizeof ws->name);
    data.addString("name", name);
    data.addNumber("id", static_cast<int>(ws->id));
    data.addString("timeframe_to_days", WorkShiftPairsText(*ws));
    data.addNumber("perid_unit", static_cast<int>(ws->perid_unit));
    Reply reply;
    const int r = SendCommand(CMD_SET_WORK_SHIFT, data.writeBuffer(), &reply.text, &reply.length);
    return r < 0 ? r : 0;
}

int CEntranceGuardServer::GetWorkShifts(WORK_SHIFT_UNIT* out, int capacity, int* count) {
    // Cleared first, so that a failed call leaves a count of 0 and not an old value.
    if (count) *count = 0;
    Reply reply;
    const int r = SendCommand(CMD_GET_WORK_SHIFTS, "", &reply.text, &reply.length);
    if (r < 0) return r;
    const int n = ParseWorkShiftsReply(reply.text, reply.length, out, capacity);
    if (count) *count = n;
    return 0;
}

// Reports a failed command to the person itself, so the caller gets a plain -1 and needs no
// message. After a failure out keeps its old content.
int CEntranceGuardServer::GetSmtpServer(SMTP_SERVER_UNIT* out) {
    Reply reply;
    const int r = SendCommand(CMD_GET_SMTP_SERVER, "", &reply.text, &reply.length);
    if (r < 0) {
        ReportServerError(r);
        return -1;
    }
    if (out) ParseSmtpReply(reply.text, reply.length, out);
    return 0;
}

int CEntranceGuardServer::SetSmtpServer(const SMTP_SERVER_UNIT* in) {
    if (!in) return -1;
    // The record's texts are read up to their first zero, never past the field.
    auto field = [](const char* f, size_t n) { return std::string(f, strnlen(f, n)); };
    ZBJson data(true);
    data.addString("server_addr", field(in->serveraddr, sizeof in->serveraddr));
    data.addString("sender_email", field(in->senderemail, sizeof in->senderemail));
    data.addString("user", field(in->user, sizeof in->user));
    data.addString("password", field(in->password, sizeof in->password));
    data.addNumber("ssl", in->ssl);
    data.addNumber("port", in->port);
    Reply reply;
    const int r = SendCommand(CMD_SET_SMTP_SERVER, data.writeBuffer(), &reply.text, &reply.length);
    if (r < 0) {
        ReportServerError(r);
        return -1;
    }
    return 0;
}

// ---- typed calls --------------------------------------------------------------------------

#define KDX_SESSION HostA().c_str(), Port(), cookie_.c_str()

// This call and those below put the host, port and cookie in front of their own arguments and
// return the library's result unchanged. The host text is a temporary that lives until the call
// returns, so the library must not keep a pointer to it. Apart from the path in
// UploadHeadPortrait, pointers, counts and ranges are passed on without a check.
int CEntranceGuardServer::SelectLog(int type, int channel, int startTime, int endTime, char** body, int* length) {
    return NQNET_EGServerSelectLog(KDX_SESSION, type, channel, startTime, endTime, body, length);
}
int CEntranceGuardServer::GetLoginDuration(int* duration) {
    return NQNET_EGServerGetLoginDuration(KDX_SESSION, duration);
}
int CEntranceGuardServer::GetMaxPersonNum(int* maximum) { return NQNET_EGServerGetMaxPersonNum(KDX_SESSION, maximum); }
int CEntranceGuardServer::UploadHeadPortrait(int personId, const wchar_t* picturePath) {
    // A null path becomes an empty text, as a wstring cannot be built from null.
    const std::wstring path = picturePath ? picturePath : L"";
    if (path.size() > kMaxHostChars) return NQNET_MR_TRANSFER_FAILED;
    return NQNET_EGServerUploadHeadPortrait(KDX_SESSION, personId, Ansi(path).c_str(), server_.Field37 ? 1 : 0);
}
int CEntranceGuardServer::GetTimeFrame(char* buffer, int* length) {
    return NQNET_EGServerGetTimeFrame(KDX_SESSION, buffer, length);
}
int CEntranceGuardServer::SetTimeFrame(const TIMEFRAME_UNIT* record, int oper) {
    return NQNET_EGServerSetTimeFrame(KDX_SESSION, record, oper);
}
int CEntranceGuardServer::GetPersonSchedule(char** body, int* length) {
    return NQNET_EGServerGetPersonSchedule(KDX_SESSION, body, length);
}
int CEntranceGuardServer::SetPersonSchedule(const PERSON_SCHEDULE_UNIT* records, int count, int oper) {
    return NQNET_EGServerSetPersonSchedule(KDX_SESSION, records, count, oper);
}
int CEntranceGuardServer::GetPersonGroup(char* buffer, int* length) {
    return NQNET_EGServerGetPersonGroup(KDX_SESSION, buffer, length);
}
int CEntranceGuardServer::SetPersonGroup(const PERSON_GROUP_UNIT* record, int oper) {
    return NQNET_EGServerSetPersonGroup(KDX_SESSION, record, oper);
}
int CEntranceGuardServer::GetLeaveCategory(char* buffer, int* length) {
    return NQNET_EGServerGetLeaveCategory(KDX_SESSION, buffer, length);
}
int CEntranceGuardServer::SetLeaveCategory(const LEAVE_CATEGORY_UNIT* record, int oper) {
    return NQNET_EGServerSetLeaveCategory(KDX_SESSION, record, oper);
}
int CEntranceGuardServer::GetSpecialSchedule(char** body, int* length) {
    return NQNET_EGServerGetSpecialSchedule(KDX_SESSION, body, length);
}
int CEntranceGuardServer::SetSpecialSchedule(const SPECIAL_SCHEDULE_UNIT* record, int oper) {
    return NQNET_EGServerSetSpecialSchedule(KDX_SESSION, record, oper);
}
int CEntranceGuardServer::GetRecentEmailAddr(char* buffer, int* length) {
    return NQNET_EGServerGetRecentEmailAddr(KDX_SESSION, buffer, length);
}
int CEntranceGuardServer::GetValidCardSchedule(char* buffer, int* length) {
    return NQNET_EGServerGetValidCardSchedule(KDX_SESSION, buffer, length);
}
int CEntranceGuardServer::GetHolidaySchedule(char* buffer, int* length) {
    return NQNET_EGServerGetHolidaySchedule(KDX_SESSION, buffer, length);
}
int CEntranceGuardServer::GetReportSchedule(char* buffer, int* length) {
    return NQNET_EGServerGetReportSchedule(KDX_SESSION, buffer, length);
}
int CEntranceGuardServer::SetReportSchedule(const REPORT_SCHEDULE_UNIT* record, int oper) {
    return NQNET_EGServerSetReportSchedule(KDX_SESSION, record, oper);
}

#undef KDX_SESSION

// ---- login --------------------------------------------------------------------------------

int CEntranceGuardServer::Login(const std::string& user, const std::string& password, std::string& resText,
                                LoginKeys* keys) {
    // Logs in with two CMD_LOGIN commands: the first fetches a challenge, the second sends the
    // proof built from it. Returns 1 once the session is open, a negative code when the first
    // command fails, and 0 for the other failures, where resText holds the server's answer or is
    // empty.
    resText.clear();
    ZBJson first(true);
    first.addString("user", user);
    Reply challengeReply;
    if (const int r = SendCommand(CMD_LOGIN, first.writeBuffer(), &challengeReply.text, &challengeReply.length); r < 0)
        return r;
    ZBJson challengeJson(false);
    ParseReply(challengeJson, challengeReply.text, challengeReply.length);
    resText = challengeJson.getString("res", "");
    const std::string challenge = challengeJson.getString("challenge_code", "");
    if (resText != "ok" || challenge.empty()) return 0;

    // The proof of the password (the password itself never leaves the machine).
    const int iterations = challengeJson.getNumber("iterations", 0);
    std::vector<uint8_t> salt;
    std::string proof;
    // The keys are wiped on every way out; only the caller's copy outlives the call.
    struct WipedKeys : kdx::crypto::ScramKeys {
        // A plain memset on an object about to end may be optimised away; OPENSSL_cleanse is not.
        ~WipedKeys() { OPENSSL_cleanse(static_cast<kdx::crypto::ScramKeys*>(this), sizeof(kdx::crypto::ScramKeys)); }
    } derived;
    bool fromCache = false;
    // The server's values are bounded before any keys are derived: at most 256 bytes of challenge
    // and 1 to 64 bytes of salt. A missing iteration count reads as 0 and fails the minimum. When
    // one test fails, proof stays empty.
    if (challenge.size() <= 256 && iterations >= kMinIterations && iterations <= kMaxIterations &&
        kdx::crypto::Base64Decode(challengeJson.getString("salt", ""), salt) && !salt.empty() && salt.size() <= 64) {
        const LoginProofKeys* cached = keys ? keys->cached : nullptr;
        // Cached keys fit only the same salt and iteration count; if either differs, new ones are
        // derived. On a match the password is not read, so the cache must come from this user and
        // password.
        fromCache = cached && cached->iterations == static_cast<uint32_t>(iterations) && cached->salt == salt;
        if (fromCache) {
            derived.clientKey = cached->clientKey;
            derived.storedKey = cached->storedKey;
        }
        if (fromCache || kdx::crypto::DeriveScramKeys(password, salt.data(), salt.size(),
                                                      static_cast<uint32_t>(iterations), derived)) {
            // The proof covers the challenge and the user name, so it does not fit another
            // challenge.
            const kdx::crypto::Key32 p =
                kdx::crypto::ClientProof(derived, kdx::crypto::LoginAuthMessage(challenge, user));
            proof = kdx::crypto::HexEncode(p.data(), p.size());
        }
    }
    if (proof.empty()) {
        // A challenge this client cannot answer: no proof is sent at all.
        resText.clear();
        return 0;
    }

    ZBJson second(true);
    second.addString("user", user);
    second.addString("auth_code", proof);
    Reply sessionReply;
    // The first round left "ok" here, which must not pass for the answer to the second.
    resText.clear();
    if (SendCommand(CMD_LOGIN, second.writeBuffer(), &sessionReply.text, &sessionReply.length) < 0) return 0;
    ZBJson sessionJson(false);
    ParseReply(sessionJson, sessionReply.text, sessionReply.length);
    resText = sessionJson.getString("res", "");
    if (resText != "ok") return 0;
    // The session members change only after the second "ok", so a failed login leaves those of an
    // earlier one as they were.
    rights_ = sessionJson.getNumber("right", 0);
    accountId_ = sessionJson.getNumber("id", -1);
    passwordChangeRequired_ = sessionJson.getNumber("must_change_password", 0) == 1;
    cookie_ = sessionJson.getString("cookie", "");
    // Relayed live video shows the server's relay the same session.
    NQNET_SetServerCookie(cookie_.c_str());
    if (keys) {
        // The keys are handed out only after a login that worked, and the caller can pass them
        // back as cached next time. The salt is moved, so it must not be read below.
        keys->used.salt = std::move(salt);
        keys->used.iterations = static_cast<uint32_t>(iterations);
        keys->used.clientKey = derived.clientKey;
        keys->used.storedKey = derived.storedKey;
        keys->fromCache = fromCache;
    }
    return 1;
}

// ---- reply helpers ------------------------------------------------------------------------

std::string WorkShiftPairsText(const WORK_SHIFT_UNIT& ws) {
    // Writes the form that ParseWorkShiftsReply reads: the pairs 1,2 and 3,4 give "1:2;3:4", and
    // no pairs give an empty text.
    std::string text;
    // A count larger than the array is cut to its size, which keeps the loop inside pairs.
    const uint32_t n = ws.pairCount < kWorkShiftPairs ? ws.pairCount : kWorkShiftPairs;
    for (uint32_t i = 0; i < n; ++i) {
        if (i) text += ';';
        text += std::to_string(ws.pairs[i][0]) + ':' + std::to_string(ws.pairs[i][1]);
    }
    return text;
}

// Returns the number of records filled, at most capacity; the rest of out is left alone. Missing
// data, a missing list or a null out gives 0.
int ParseWorkShiftsReply(const char* reply, int replyLen, WORK_SHIFT_UNIT* out, int capacity) {
    ZBJson json(false);
    ParseReply(json, reply, replyLen);
    ZBJson data(false);
    if (!data.parse(json.getString("data", ""))) return 0;
    auto* list = static_cast<ZBJsonArray*>(data.getArray("list"));
    if (!list || !out) return 0;
    int filled = 0;
    const int size = list->getSize();
    for (int i = 0; i < size && filled < capacity; ++i) {
        ZBJson* item = list->getItem(static_cast<unsigned>(i));
        // The slot is taken and zeroed before the item is tested, so a null item still counts, as
        // an all-zero record.
        WORK_SHIFT_UNIT& ws = out[filled++];
        std::memset(&ws, 0, sizeof ws);
        if (!item) continue;
        // A missing id is stored as 0xFFFFFFFF, the unsigned form of -1, and so differs from an id
        // of 0.
        ws.id = static_cast<uint32_t>(item->getNumber("id", -1));
        ws.perid_unit = static_cast<uint32_t>(item->getNumber("perid_unit", -1));
        CopyField(ws.name, item->getString("name", ""));
        const std::string days = item->getString("timeframe_to_days", "");
        size_t at = 0;
        // After the last piece, at is one past size(), which ends the loop. Pieces that do not
        // read as two numbers take no slot: "1:2;x;3:4" stores two pairs.
        while (at <= days.size() && ws.pairCount < kWorkShiftPairs) {
            size_t end = days.find(';', at);
            if (end == std::string::npos) end = days.size();
            const std::string piece = days.substr(at, end - at);
            unsigned a = 0, b = 0;
            if (std::sscanf(piece.c_str(), "%u:%u", &a, &b) == 2) {
                ws.pairs[ws.pairCount][0] = a;
                ws.pairs[ws.pairCount][1] = b;
                ++ws.pairCount;
            }
            at = end + 1;
        }
    }
    return filled;
}

void ParseSmtpReply(const char* reply, int replyLen, SMTP_SERVER_UNIT* out) {
    if (!out) return;
    // Zeroed first, so that nothing of an earlier record is left behind the shorter texts.
    std::memset(out, 0, sizeof *out);
    ZBJson json(false);
    // Unlike the work shifts, these keys are read from the top level of the reply and not from a
    // "data" text.
    ParseReply(json, reply, replyLen);
    CopyField(out->serveraddr, json.getString("server_addr", ""));
    CopyField(out->senderemail, json.getString("sender_email", ""));
    CopyField(out->user, json.getString("user", ""));
    CopyField(out->password, json.getString("password", ""));
    out->ssl = json.getNumber("ssl", 0);
    // Without a port in the reply the standard SMTP port is taken, even when nothing could be
    // parsed.
    out->port = json.getNumber("port", 25);
}
