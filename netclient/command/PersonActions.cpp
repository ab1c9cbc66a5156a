// The typed server actions on persons and cards, device card lists and logs,
// bulk imports, head portraits, device search and the group schedules of a
// door station.
//
// Sections: persons and cards / device lists and logs / import /
//           head portraits
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/records/PersonelUnit.h"
#include "netclient/NQNetClient.h"
#include "netclient/command/ManagerCalls.h"

using namespace netclient::manager;

namespace {
constexpr Timeouts kPersonTimeouts{10000, 10000, 10000};
constexpr Timeouts kCardTimeouts{3000, 3000, 10000};
constexpr Timeouts kQueryTimeouts{3000, 3000, 20000};
constexpr Timeouts kListTimeouts{3000, 3000, 5000};
constexpr Timeouts kPortraitTimeouts{5000, 3000, 3000};
constexpr Timeouts kGroupScheduleTimeouts{5000, 5000, 10000};
constexpr int kReceiveBuffer = 8192;
// A status reply of 4,095 bytes holds at most this many numbers between
// ampersands: what the plain forms assume the caller's array holds.
constexpr int kPlainListCapacity = 2047;
// The plain search form takes no capacity, so this is the room its caller's buffer must have.
constexpr int kPlainSearchBytes = 8192;

// ---- persons and cards -------------------------------------------------------------------------
// The person's keys in the order the server's requests carry them; the card
// request adds "carduuid" and names the sex "sex" instead of "gender".
void PersonKeys(RequestLine& line, const PERSONEL_UNIT& p, bool card) {
    // The int32_t casts below fix the signed 32-bit form on the wire: a 32-bit value with its top
    // bit set goes out negative, 4294967295 as -1.
    line.Int("id", p.ID);
    // The card's number goes through Unsigned, so a large one keeps its positive form.
    if (card) line.Unsigned("carduuid", p.carduuid);
    // Field takes the array itself and stops at its end, so a text that fills its field without a
    // zero byte is still read within bounds.
    line.Field("name", p.PersonName)
        .Int(card ? "sex" : "gender", p.Sex)
        .Field("authnum", p.AuthNum)
        .Int("groupid", int32_t(p.fdGroupID))
        .Int("account", int32_t(p.account))
        .Int("cardstartvalidtime", int32_t(p.card_start_valid_time))
        .Int("cardendvalidtime", int32_t(p.card_end_valid_time))
        .Field("mobilephone", p.MobilePhone)
        .Field("telphone", p.TelPhone)
        .Int("roomnum", int32_t(p.RoomNum))
        .Int("createdate", int32_t(p.CreateDate))
        .Int("cardtype", p.CardType)
        .Field("cardnum", p.CardNum)
        .Int("cardstate", p.CardState)
        .Int("cardenable", p.CardEnable)
        .Int("cardstartvaliddate", int32_t(p.CardStartValidDate))
        .Int("cardendvaliddate", int32_t(p.CardEndValidDate))
        .Field("cardpasswd", p.CardPassword)
        .Field("remark", p.Remark)
        .Int("schid", p.fdSchID)
        .Field("imei", p.imei)
        .Int("rightofdoor", p.fdDoorRight);
}

// The numbers of a successful reply into values[*count...], *count raised.
int StoreList(const std::string& reply, int* values, int capacity, int* count) {
    // New numbers go in behind the *count entries already there, and capacity is the size of the
    // whole array, not of the free rest. The caller must have ruled out negative values, which the
    // size_t casts would turn into huge ones.
    bool complete = true;
    const size_t stored = ReadNumberList(reply, values, size_t(*count), size_t(capacity), &complete);
    *count += int(stored);
    // *count has been raised by now even when the list was incomplete, so on this failure the
    // numbers that were stored remain in place and are counted.
    return complete ? kOk : kTransferFailed;
}
}  // namespace

extern "C" NQNET_API int NQNET_EGServerSetPersonInfoEx(const char* host, int port, const char* cookie,
                                                       const PERSONEL_UNIT* person, int* ids, int idCapacity,
                                                       int type) {
    // A negative capacity is refused here because StoreList converts it to size_t.
    if (!person || idCapacity < 0) return kTransferFailed;
    RequestLine line("setpersonel");
    line.Int("type", type);
    PersonKeys(line, *person, false);
    std::string reply;
    if (const int r = StatusRequest(host, port, cookie, line, kPersonTimeouts, ErrorMapping::kMessage, &reply);
        r != kOk)
        return r;
    // Without an array the server's numbers are dropped, but the person has been sent and the call
    // succeeds.
    if (!ids) return kOk;
    // Storing starts at the first element. The count stays local, so the caller gets the numbers
    // but not how many were stored.
    int count = 0;
    return StoreList(reply, ids, idCapacity, &count);
}

extern "C" NQNET_API int NQNET_EGServerSetPersonInfo(const char* host, int port, const char* cookie,
                                                     const PERSONEL_UNIT* person, int* ids, int type) {
    // A caller that passes ids must give room for kPlainListCapacity ints, since this form has no
    // way to learn the real size.
    return NQNET_EGServerSetPersonInfoEx(host, port, cookie, person, ids, kPlainListCapacity, type);
}

extern "C" NQNET_API int NQNET_EGServerSetCardToDevice(const char* host, int port, const char* cookie, int chan,
                                                       const PERSONEL_UNIT* person, int type) {
    if (!person) return kTransferFailed;
    RequestLine line("setcardtodevice");
    // The channel and type come before the person's keys, and the true flag below selects the card
    // form with "carduuid" and "sex".
    line.Int("chan", chan).Int("type", type);
    PersonKeys(line, *person, true);
    // No reply is asked for, so the caller gets only the result, mapped by the device's error
    // codes rather than by the message.
    return StatusRequest(host, port, cookie, line, kCardTimeouts, ErrorMapping::kDevice);
}

extern "C" NQNET_API int NQNET_EGServerQueryPersonInfo(const char* host, int port, const char* cookie, int type,
                                                       const char* value, char** body, int* length, int exact) {
    // A null value is sent as an empty one, not left out, so the three keys are present in each
    // query.
    return AllocatedGet(host, port, cookie,
                        RequestLine("querypersonel").Int("type", type).Text("value", value).Int("exact", exact),
                        kQueryTimeouts, body, length, 1, kReceiveBuffer);
}

// ---- device lists and logs -------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_EGServerGetCardsFromDevice(const char* host, int port, const char* cookie, int chan,
                                                          char* buffer, int* length) {
    // On entry *length is the capacity of buffer, so it must be set before the call. A negative
    // one is refused before the size_t cast below, where -1 would become the largest size there
    // is.
    if (!length || *length < 0) return kTransferFailed;
    return BufferGet(host, port, cookie, RequestLine("getcardfromdevice").Int("chan", chan), kListTimeouts,
                     {buffer, size_t(*length), length}, BodyLimit::kCut, ErrorMapping::kDevice, kReceiveBuffer);
}

extern "C" NQNET_API int NQNET_EGServerImportPersonCards(const char* host, int port, const char* cookie, char* buffer,
                                                         int* length) {
    // As in the card list above, *length must hold the buffer's capacity on entry. This request
    // names no channel and maps errors by message instead of by device.
    if (!length || *length < 0) return kTransferFailed;
    return BufferGet(host, port, cookie, RequestLine("importcardfromdevice"), kListTimeouts,
                     {buffer, size_t(*length), length}, BodyLimit::kCut, ErrorMapping::kMessage, kReceiveBuffer);
}

extern "C" NQNET_API int NQNET_EGServerSyncLogFromDeviceEx(const char* host, int port, const char* cookie, int chan,
                                                           int* values, int capacity, int* count) {
    // *count is read as well as written: it tells how many entries of values are already in use,
    // and new ones follow them. A caller with an empty array must therefore set it to 0 first.
    if (!count || *count < 0 || capacity < 0) return kTransferFailed;
    std::string reply;
    if (const int r = StatusRequest(host, port, cookie, RequestLine("synclogfromdevice").Int("chan", chan),
                                    kPersonTimeouts, ErrorMapping::kDeviceLog, &reply);
        r != kOk)
        return r;
    // Without an array the request is still made and *count stays as it was.
    if (!values) return kOk;
    return StoreList(reply, values, capacity, count);
}

extern "C" NQNET_API int NQNET_EGServerSyncLogFromDevice(const char* host, int port, const char* cookie, int chan,
                                                         int* values, int* count) {
    // The upper bound keeps the sum below within an int: the largest count let through is
    // 2147481600, and adding 2047 to it gives exactly INT32_MAX.
    if (!count || *count < 0 || *count > INT32_MAX - kPlainListCapacity) return kTransferFailed;
    // The capacity is counted from the start of the array: with 100 entries in use it is 2147, so
    // the caller needs room for 2047 more behind them.
    return NQNET_EGServerSyncLogFromDeviceEx(host, port, cookie, chan, values, *count + kPlainListCapacity, count);
}

extern "C" NQNET_API int NQNET_EGServerSearchDeviceEx(const char* host, int port, const char* cookie, char* buffer,
                                                      int capacity) {
    // The capacity comes by value and no length pointer is passed on, so the caller is not told
    // how many bytes arrived.
    if (capacity < 0) return kTransferFailed;
    return BufferGet(host, port, cookie, RequestLine("searchdevice"), kListTimeouts,
                     {buffer, size_t(capacity), nullptr}, BodyLimit::kRaw);
}

extern "C" NQNET_API int NQNET_EGServerSearchDevice(const char* host, int port, const char* cookie, char* buffer) {
    return NQNET_EGServerSearchDeviceEx(host, port, cookie, buffer, kPlainSearchBytes);
}

extern "C" NQNET_API int NQNET_EGServerSelectLog(const char* host, int port, const char* cookie, int type, int chan,
                                                 int startTime, int endTime, char** body, int* length) {
    return AllocatedGet(
        host, port, cookie,
        RequestLine("logquery").Int("type", type).Int("chan", chan).Int("starttime", startTime).Int("endtime", endTime),
        kQueryTimeouts, body, length, 0, kReceiveBuffer);
}

extern "C" NQNET_API int NQNET_EGServerSetGroupScheduleToDevice(const char* host, int port, const char* cookie,
                                                                int chan) {
    return StatusRequest(host, port, cookie, RequestLine("setgroupscheduletodevice").Int("chan", chan),
                         kGroupScheduleTimeouts, ErrorMapping::kDevice);
}

// ---- import ------------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_EGServerImportData(const char* host, int port, const char* cookie, int type,
                                                  const char* data, int length, int /*unused*/) {
    // A null block is accepted only with length 0. The import then still runs and sends a length
    // prefix of zero with no data behind it.
    if (length < 0 || (length > 0 && !data)) return kTransferFailed;
    // The import takes two rounds on one connection: this request and its reply, then the raw
    // block and a second reply. The Content-Length is 0 because the block is not a body of this
    // request but follows later with its own length prefix.
    const std::string head =
        BuildHead(RequestLine("importdata").Int("type", type).Finish(), host, cookie ? cookie : "", 0);
    // An unusable host or cookie is caught here, before a connection is opened.
    if (head.empty()) return kTransferFailed;
    Exchange ex(host, port, kListTimeouts);
    if (const int r = ex.Open(); r != kOk) return r;
    if (ex.SendHead(head) != kOk) return kTransferFailed;
    std::string reply;
    if (ex.ReadWhole(reply) != kOk || !HasOkStatus(reply)) return kTransferFailed;
    // The block goes out only once the server has taken the import on.
    if (const int r = ResponseResult(reply, ErrorMapping::kImport); r != kOk) return r;
    const uint32_t n = uint32_t(length);
    // The length goes out as four bytes, lowest first, whatever the byte order of the machine:
    // 1000 is 0x3E8 and becomes E8 03 00 00.
    const unsigned char prefix[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    constexpr int kWaitMs = 5000;
    // The prefix must go first, as it announces how many bytes of data follow.
    if (ex.SendAll(prefix, sizeof prefix, kWaitMs) != kOk || ex.SendAll(data, size_t(length), kWaitMs) != kOk)
        return kTransferFailed;
    // The same string takes the second reply, and this one decides the result: the first only said
    // that the import may begin.
    if (ex.ReadWhole(reply) != kOk) return kTransferFailed;
    return StatusResult(reply);
}

// ---- head portraits ----------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_EGServerDownloadHeadPortrait(const char* host, int port, const char* cookie,
                                                            int personNum, char* buffer, int* length, int /*useTls*/) {
    // The buffer's capacity comes in through *length, as with the card lists, and must not be
    // negative.
    if (!length || *length < 0) return kTransferFailed;
    return BufferGet(host, port, cookie, RequestLine("downloadheadportrait").Int("personnum", personNum),
                     kPortraitTimeouts, {buffer, size_t(*length), length}, BodyLimit::kPortrait);
}

namespace {
struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so fclose does not see the null of
    // a failed fopen.
    void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

extern "C" NQNET_API int NQNET_EGServerUploadHeadPortrait(const char* host, int port, const char* cookie, int personNum,
                                                          const char* path, int /*useTls*/) {
    // The upload is two requests on one connection: this one announces the portrait, and once the
    // server agrees, a multipart POST carries the file. The person's number travels only in the
    // second, as the file name.
    const std::string head = BuildHead(RequestLine("uploadheadportrait").Finish(), host, cookie ? cookie : "", 0);
    if (head.empty()) return kTransferFailed;
    Exchange ex(host, port, kPortraitTimeouts);
    if (const int r = ex.Open(); r != kOk) return r;
    if (ex.SendHead(head) != kOk) return kTransferFailed;
    std::string reply;
    if (ex.ReadWhole(reply) != kOk || !HasOkStatus(reply)) return kTransferFailed;
    if (const int r = ResponseResult(reply); r != kOk) return r;

    // The file is opened after the server's consent, so a bad path is reported only when the first
    // request has already been made. The owner closes it on each early return below.
    std::unique_ptr<FILE, FileCloser> file(path ? std::fopen(path, "rb") : nullptr);
    struct stat st {};
    // fstat asks about the open file rather than the path, so the size belongs to the very file
    // that is read. Directories and pipes are refused because their size does not tell how many
    // bytes can be read, and an empty file is refused too.
    if (!file || ::fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return kRefused;
    if (st.st_size > kMaxAllocatedBody) return kTransferFailed;
    const size_t fileSize = size_t(st.st_size);

    char fileName[16];
    // The number is padded to eight digits, 42 becoming "00000042". The longest result,
    // "-2147483648", has 11 characters and fits with its zero byte.
    std::snprintf(fileName, sizeof fileName, "%08d", personNum);
    static constexpr char kBoundary[] = "---------------------------7df390201d14db";
    // In a multipart body the boundary from the Content-Type header appears with two more hyphens
    // in front, and the last one also has two behind it.
    const std::string boundaryLine = std::string("--") + kBoundary;
    const std::string partHead = boundaryLine + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                                 fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    // The leading line break belongs to the boundary, not to the file, so the file's bytes end
    // exactly where they should.
    const std::string closing = "\r\n" + boundaryLine + "--\r\n";
    // The Content-Length must equal the sum of the three pieces sent below. Any change to partHead
    // or closing has to happen before this line, or the server would wait for missing bytes or cut
    // the body short.
    const std::string uploadHead = BuildHead(RequestLine::Verbatim("POST /upload HTTP/1.1").Finish(), host,
                                             cookie ? cookie : "", partHead.size() + fileSize + closing.size(),
                                             (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
    if (uploadHead.empty()) return kTransferFailed;
    constexpr int kFileWaitMs = 10000;
    if (ex.SendHead(uploadHead) != kOk || ex.SendHead(partHead) != kOk) return kTransferFailed;
    char chunk[4096];
    size_t left = fileSize;
    while (left > 0) {
        // The last piece may be shorter than the buffer: a file of 10000 bytes goes out as 4096,
        // 4096 and 1808.
        const size_t want = left < sizeof chunk ? left : sizeof chunk;
        // A short read means the file shrank or could not be read. The announced length can then
        // no longer be met, so the upload is given up. Bytes added to the file after fstat are not
        // sent.
        if (std::fread(chunk, 1, want, file.get()) != want) return kTransferFailed;
        if (ex.SendAll(chunk, want, kFileWaitMs) != kOk) return kTransferFailed;
        left -= want;
    }
    // The file is no longer needed, so it is closed before the wait for the server's answer.
    file.reset();
    if (ex.SendAll(closing.data(), closing.size(), kFileWaitMs) != kOk) return kTransferFailed;
    constexpr size_t kUploadReplyBytes = 8192;
    if (ex.ReadWhole(reply, kUploadReplyBytes) != kOk || !HasOkStatus(reply)) return kTransferFailed;
    // The status line alone does not prove the upload: the reply must report success in both
    // fields. The texts are searched for within the values, so other words around them do no harm.
    if (ReplyValue(reply, "Response=").find("Success") == std::string_view::npos ||
        ReplyValue(reply, "Message=").find("Upload Done") == std::string_view::npos)
        return kTransferFailed;
    return kOk;
}
