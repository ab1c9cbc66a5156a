// The action table of the HTTP action API and its handlers.
//
// Sections: helpers / config / person and card actions / logs and import /
//           attendance set actions / get actions / the table and dispatch
#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
#include "common/records/RecordFields.h"
#include "egserver/ActionContext.h"
#include "egserver/HostBridge.h"
#include "egserver/OlderInterface.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {

// ---- helpers ------------------------------------------------------------------
using Handler = bool (*)(ActionContext&);

// The host's answer clamped to what the buffer holds.
size_t Clamp(int n, size_t capacity) { return n <= 0 ? 0 : std::min(size_t(n), capacity); }

// Handlers return true to have c.body sent by HandleActionRequest and false when they have replied
// themselves. This always returns true, so a handler can end with it for success and failure
// alike.
bool Outcome(ActionContext& c, bool ok) {
    c.body = ok ? kSuccess : kError;
    return true;
}

// "Response=Error\r\nErrorCode=%d" with 401 for a refused device login.
void ErrorCodeBody(ActionContext& c, int code) {
    // Only -2 is translated. Other codes go out as they are: -1 reads ErrorCode=-1, and 0 reads
    // ErrorCode=0.
    char b[96];
    std::snprintf(b, sizeof b, "Response=Error\r\nErrorCode=%d\r\n\r\n", code == -2 ? 401 : code);
    c.body = b;
}

// The request's values of the keys the fields name, into the record:
// numbers cut to their field, texts percent-decoded (one that does not fit
// marks the request bad).
using Fields = std::span<const RecordField>;
// A number whose key is missing is stored as 0, while a missing text leaves its field as it was,
// so callers pass a zeroed record. Only texts can mark the request bad here.
void ReadFields(ActionContext& c, void* record, Fields fields) {
    for (const RecordField& f : fields) {
        switch (f.kind) {
        case RecordFieldKind::kInt: StoreRecordInt(record, f, c.Int(f.name)); break;
        case RecordFieldKind::kFloat: StoreRecordFloat(record, f, c.Float(f.name)); break;
        case RecordFieldKind::kText: c.Text(f.name, RecordFieldAt(record, f), f.size); break;
        }
    }
}

// Set actions: call with the record, answer success when out passes.
template <typename Rec>
bool SetRecord(ActionContext& c, int value, Rec* rec, NQEGDataCode code, bool exactlyOne) {
    // Tested before the host call, so a record with a text that did not fit never reaches the
    // host. The two success rules differ above 1: an answer of 2 fails with exactlyOne and passes
    // without it.
    if (c.Bad()) return Outcome(c, false);
    c.Call(value, rec, code);
    return Outcome(c, exactlyOne ? c.out == 1 : c.out >= 1);
}

// The set actions whose record is its fields' keys and nothing else; the
// operation is "&oper=" where the action has one.
template <typename Rec>
bool SetFromFields(ActionContext& c, Fields fields, NQEGDataCode code, bool withOper, bool exactlyOne) {
    // The zeroed record matters for texts the request leaves out. An action without an operation
    // passes 0, the same value a missing "&oper=" gives.
    Rec r{};
    ReadFields(c, &r, fields);
    return SetRecord(c, withOper ? c.Int("&oper=") : 0, &r, code, exactlyOne);
}

// Gets that answer with a fixed buffer: own reply of the bytes the host names.
bool GetFixed(ActionContext& c, int value, size_t bytes, NQEGDataCode code, bool presetZero, size_t recordSize = 0) {
    // The buffer starts zeroed, so bytes within the answered length that the host left alone go
    // out as zeros. Without presetZero the host sees the 1 left in out by the cookie check. With
    // recordSize set, out counts records: 3 sends three records, and 12 in a buffer for ten sends
    // ten.
    std::vector<char> buf(bytes, 0);
    if (presetZero) c.out = 0;
    c.Call(value, buf.data(), code);
    // Hosts that answer with a record count give the length in records.
    size_t n = recordSize ? Clamp(c.out, bytes / recordSize) * recordSize : Clamp(c.out, bytes);
    c.SendOwn(buf.data(), n);
    return false;
}

// Two-step gets: the byte count first, then a buffer of exactly that size.
constexpr int kMaxTwoStepBytes = 64 << 20;
// Both calls run under one hold, as nothing between them unlocks. The size is kept in n because
// the second call overwrites out; if that call names more than n, only n bytes go out. A size of
// zero, below zero or above the limit is answered with an empty reply, not an error.
bool GetTwoStep(ActionContext& c, int value, NQEGDataCode code) {
    c.Call(value, nullptr, code);
    const int n = c.out;
    if (n <= 0 || n > kMaxTwoStepBytes) {
        c.SendOwn(nullptr, 0);
        return false;
    }
    std::vector<char> buf(size_t(n), 0);
    c.out = 0;
    c.Call(value, buf.data(), code);
    c.SendOwn(buf.data(), Clamp(c.out, buf.size()));
    return false;
}

// ---- config ---------------------------------------------------------------------
bool Config(ActionContext& c) {
    // This action is dispatched without CheckCookie, so no lock is held yet. The declared length
    // must equal the body received; a missing or differing one is answered with kFailed, while
    // errors from the host give kError or kAuthRequired.
    const int n = GetContentLength(c.req.head);
    // The host reads the command as a terminated text: a NUL inside would
    // hide whatever follows it.
    if (n < 1 || size_t(n) > kMaxBodyBytes || size_t(n) != c.req.body.size() ||
        c.req.body.find('\0') != std::string::npos) {
        c.body = kFailed;
        return true;
    }
    // A copy the host may write to, with the terminator that the body itself is not relied on to
    // have.
    std::vector<char> request(c.req.body.begin(), c.req.body.end());
    request.push_back('\0');
    char* reply = nullptr;
    if (IsSharedCommand(c.req.body))
        c.LockShared();
    else
        c.Lock();
    // A connection that shows an operator's cookie is kept and served ahead
    // of the ones that have not (the listener's idle limit and queue).
    if (c.login && !c.login->in) {
        // Asked under the hold just taken, whether shared or exclusive. The result is ignored on
        // purpose: it only marks the connection, and whether the command may run is told by rc
        // below.
        const std::string cookie = EnvelopeCookie(c.req.body);
        if (!cookie.empty()) c.CookieValid(cookie);
    }
    const int rc = CallHostCmd(request.data(), &reply);
    c.Unlock();
    // The host's text is ours to release with free, also when rc reports an error and the text is
    // never sent.
    std::unique_ptr<char, decltype(&std::free)> owned(reply, &std::free);
    if (rc != 0) {
        c.body = rc == NQEG_CMD_NOT_AUTHENTICATED ? kAuthRequired : kError;
        return true;
    }
    // No reply text at all means plain success. An empty text is different: it goes out as a reply
    // of zero bytes.
    if (!reply) {
        c.body = kSuccess;
        return true;
    }
    c.SendOwn(reply, std::strlen(reply));
    return false;
}

// ---- person and card actions ---------------------------------------------------------
#define PERSON_FIELD(member, key) KDX_RECORD_FIELD(PERSONEL_UNIT, member, key)
// The order of the rows has no effect, since each value is looked up by its key. The sex and the
// card's uuid are missing here because ReadPerson picks their keys by the kind of request.
constexpr RecordField kPersonFields[] = {
    PERSON_FIELD(ID, "id="),
    PERSON_FIELD(RoomNum, "roomnum="),
    PERSON_FIELD(CreateDate, "createdate="),
    PERSON_FIELD(CardStartValidDate, "cardstartvaliddate="),
    PERSON_FIELD(CardEndValidDate, "cardendvaliddate="),
    PERSON_FIELD(CardType, "cardtype="),
    PERSON_FIELD(CardState, "cardstate="),
    PERSON_FIELD(CardEnable, "cardenable="),
    PERSON_FIELD(fdGroupID, "groupid="),
    PERSON_FIELD(account, "account="),
    PERSON_FIELD(card_start_valid_time, "cardstartvalidtime="),
    PERSON_FIELD(card_end_valid_time, "cardendvalidtime="),
    PERSON_FIELD(CardPassword, "cardpasswd="),
    PERSON_FIELD(CardNum, "cardnum="),
    PERSON_FIELD(PersonName, "name="),
    PERSON_FIELD(AuthNum, "authnum="),
    PERSON_FIELD(MobilePhone, "mobilephone="),
    PERSON_FIELD(TelPhone, "telphone="),
    PERSON_FIELD(Remark, "remark="),
    PERSON_FIELD(fdSchID, "schid="),
    PERSON_FIELD(imei, "imei="),
    PERSON_FIELD(fdDoorRight, "rightofdoor="),
};
#undef PERSON_FIELD

// Without withUuid only "gender=" is read, even if "sex=" is present. With it, "sex=" wins and
// "gender=" is the fallback. The number is cut to one byte.
void ReadPerson(ActionContext& c, PERSONEL_UNIT& p, bool withUuid) {
    ReadFields(c, &p, kPersonFields);
    // The client's card request names the sex "sex", its person request
    // "gender"; either is read, so a card written to a station keeps it.
    p.Sex = uint8_t(c.Int(withUuid && c.Has("sex=") ? "sex=" : "gender="));
    if (withUuid) p.carduuid = uint32_t(c.Int("carduuid="));
}

// Serves two table entries. The work is done by the cookie check before it: an accepted cookie
// gets a reply of zero bytes, a refused one the authentication error.
bool AdminRight(ActionContext& c) {
    c.body.clear();
    return true;
}

// Success is answered with kAuthAccepted, not kSuccess, so a client comparing whole bodies sees a
// different text here than from the other set actions.
bool SetPersonel(ActionContext& c) {
    PERSONEL_UNIT p{};
    ReadPerson(c, p, false);
    if (c.Bad()) return Outcome(c, false);
    c.Call(c.Int("type="), &p, NQEG_DATA_SET_PERSONEL);
    c.body = c.out == 1 ? kAuthAccepted : kError;
    return true;
}

// The value comes back in word, while out only says whether it is valid: anything but 1 is an
// error.
bool GetMaxPersonNum(ActionContext& c) {
    uint32_t word = 0;
    c.Call(0, &word, NQEG_DATA_MAX_PERSON_ID);
    if (c.out != 1) return Outcome(c, false);
    char b[80];
    std::snprintf(b, sizeof b, "Response=Success\r\nmaxpersonnum=%d\r\n\r\n", int(word));
    c.body = b;
    return true;
}

constexpr int kMaxQueryPersons = 100000;
bool QueryPersonel(ActionContext& c) {
    // Two numbers share the value word: the type sits in the low 16 bits and exact above them, so
    // type=2 with exact=1 gives 65538.
    const int value = c.Int("type=") | (c.Int("exact=") << 16);
    std::string_view raw;
    const std::string search = c.Raw("value=", &raw) ? PercentDecode(raw) : std::string();
    // The counting call enters with out at 0, the fetching call with the answer the cookie check
    // left. It is saved here because the first call overwrites it.
    const int answer = c.out;
    c.out = 0;
    c.Call(value, nullptr, NQEG_DATA_QUERY_PERSONEL);
    const int count = c.out;
    if (count <= 0 || count > kMaxQueryPersons) {
        c.SendOwn(nullptr, 0);
        return false;
    }
    // The buffer carries the search text in and the records out. One record more than counted is
    // allocated, and the copy below stops one byte short of the end, so the text is terminated
    // even when it is longer than the buffer.
    std::vector<char> buf(size_t(count + 1) * sizeof(PERSONEL_UNIT), 0);
    std::memcpy(buf.data(), search.data(), std::min(search.size(), buf.size() - 1));
    c.out = answer;
    c.Call(value, buf.data(), NQEG_DATA_QUERY_PERSONEL);
    // The first call carries no search text, so its count can only bound
    // the matches: fewer records are answered as they are, more never.
    c.SendOwn(buf.data(), c.out >= 0 && c.out <= count ? size_t(c.out) * sizeof(PERSONEL_UNIT) : 0);
    return false;
}

// A card needs the uuid and either key for the sex, hence withUuid. An answer of 0 counts as
// success here; only negative ones become error codes.
bool SetCardToDevice(ActionContext& c) {
    PERSONEL_UNIT p{};
    ReadPerson(c, p, true);
    if (c.Bad()) return Outcome(c, false);
    // The channel goes into the high 16 bits and the type is cut to the low 16: chan=2 with type=3
    // gives 131075. The unsigned casts keep a negative type from spilling into the channel and the
    // shift well defined.
    const int value = int((uint32_t(c.Int("chan=")) << 16) | (uint32_t(c.Int("type=")) & 0xFFFF));
    c.Call(value, &p, NQEG_DATA_CARD_TO_DEVICE);
    if (c.out < 0)
        ErrorCodeBody(c, c.out);
    else
        c.body = kSuccess;
    return true;
}

// The host's answer counts records, not bytes, so it is clamped to the whole records that fit in
// the 4 MiB buffer. No cards give an empty reply; a negative answer gives an error code in the
// body.
bool GetCardFromDevice(ActionContext& c) {
    constexpr size_t kBytes = 4194304;
    std::vector<char> buf(kBytes, 0);
    c.Call(c.Int("chan="), buf.data(), NQEG_DATA_CARDS_FROM_DEVICE);
    if (c.out < 0) {
        ErrorCodeBody(c, c.out);
        return true;
    }
    c.SendOwn(buf.data(), Clamp(c.out, kBytes / sizeof(PERSONEL_UNIT)) * sizeof(PERSONEL_UNIT));
    return false;
}

// The answer counts words, at most 3660. They are listed between ampersands: 5 and 7 give "&5&7&",
// and no words give a single "&".
bool SyncLogFromDevice(ActionContext& c) {
    constexpr size_t kWords = 3660;
    std::vector<int32_t> words(kWords, 0);
    c.Call(c.Int("chan="), words.data(), NQEG_DATA_SYNC_LOG_FROM_DEVICE);
    if (c.out < 0) {
        ErrorCodeBody(c, c.out);
        return true;
    }
    std::string list = "&";
    for (size_t i = 0; i < Clamp(c.out, kWords); ++i) list += std::to_string(words[i]) + "&";
    c.body = "Response=Success\r\n" + list + "\r\n\r\n";
    return true;
}

// ---- logs and import --------------------------------------------------------------------
#pragma pack(push, 1)
struct LogFileEntry {
    // Length of name, which need not be terminated. LogQuery cuts it to the 132 bytes of the field
    // before using it.
    uint32_t nameLength;
    char name[132];
    char path[260];
    uint32_t fileSize;
};
#pragma pack(pop)
// 4 + 132 + 260 + 4 bytes. LogQuery steps through the host's buffer by this size, so another
// layout would misread every entry after the first.
static_assert(sizeof(LogFileEntry) == 400);

// Two queries share this action. With type=1 the host delivers one block for the time range, which
// is sent as it is; with other types it delivers a list of files, which are read from disk here
// and streamed after their names.
bool LogQuery(ActionContext& c) {
    const uint32_t start = uint32_t(c.Int("starttime="));
    const uint32_t end = uint32_t(c.Int("endtime="));
    if (c.Int("type=") == 1) {
        uint32_t range[2] = {start, end};
        // Here out goes in as the length of the input, the two words of the range, and comes back
        // as the size of the block.
        c.out = 8;
        c.Call(1, range, NQEG_DATA_LOG_QUERY);
        const int n = c.out;
        if (n <= 0 || n > kMaxTwoStepBytes) {
            c.SendOwn(nullptr, 0);
            return false;
        }
        std::vector<char> buf(size_t(n) + 4, 0);
        std::memcpy(buf.data(), range, 8);
        c.Call(1, buf.data(), NQEG_DATA_LOG_QUERY);
        // The block opens with its own byte count. The reply is what follows that word, cut to the
        // size the first call named.
        uint32_t b;
        std::memcpy(&b, buf.data(), 4);
        c.SendOwn(buf.data() + 4, std::min<size_t>(b, size_t(n)));
        return false;
    }
    // Exactly 3660 entries of 400 bytes. The leading word takes 4 bytes of that, so at most 3659
    // entries can be read back, even if the host answers 3660.
    constexpr size_t kBytes = 1464000;
    constexpr size_t kMaxEntries = 3660;
    std::vector<char> buf(kBytes, 0);
    std::memcpy(buf.data(), &start, 4);
    std::memcpy(buf.data() + 4, &end, 4);
    // On the way in out holds the buffer's capacity, and on return the number of entries.
    c.out = int(kBytes);
    c.Call(c.Int("chan="), buf.data(), NQEG_DATA_LOG_QUERY);
    // The host is done, and the files below are read without keeping other requests waiting.
    c.Unlock();
    // Entries follow the first word; every count is checked against the buffer.
    const size_t entries = std::min({Clamp(c.out, kMaxEntries), (kBytes - 4) / sizeof(LogFileEntry)});
    std::vector<LogFileEntry> list(entries);
    // The Content-Length has to be known before the first file is opened, so it is summed from the
    // sizes the host named. Each entry costs 16 bytes for four words (name length, date, index,
    // file size) plus name and content: a 10-byte name with a 1000-byte file adds 1026.
    uint64_t total = 0;
    for (size_t i = 0; i < entries; ++i) {
        std::memcpy(&list[i], buf.data() + 4 + i * sizeof(LogFileEntry), sizeof(LogFileEntry));
        // Cut before it enters the total, because the same length decides how much of the name is
        // sent; the two must agree or the announced size would be wrong.
        list[i].nameLength = std::min<uint32_t>(list[i].nameLength, sizeof list[i].name);
        // The path is scanned and opened as a terminated text below.
        list[i].path[sizeof list[i].path - 1] = '\0';
        total += 16 + list[i].nameLength + list[i].fileSize;
    }
    // From here the reply has begun. A failed send can only end the handler, as an error body
    // would land inside the announced bytes.
    if (!c.SendHeader(size_t(total))) return false;
    std::vector<char> chunk(1024);
    for (const LogFileEntry& e : list) {
        // Both kinds of slash separate folders, so the last of either marks where the file name
        // begins.
        const char* base = e.path;
        for (const char* p = e.path; *p; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        uint32_t date = 0, index = 0;
        // A name like 20_3.log gives date 20 and index 3. What does not match stays 0, and the
        // entry is sent all the same.
        std::sscanf(base, "%u_%u", &date, &index);
        // Room for the largest entry head: 4 + 132 + 12 = 148 bytes, which is the 16 + nameLength
        // sent below with the name at its full length.
        char head[4 + sizeof e.name + 12];
        std::memcpy(head, &e.nameLength, 4);
        std::memcpy(head + 4, e.name, e.nameLength);
        std::memcpy(head + 4 + e.nameLength, &date, 4);
        std::memcpy(head + 8 + e.nameLength, &index, 4);
        std::memcpy(head + 12 + e.nameLength, &e.fileSize, 4);
        if (!c.SendRaw(head, 16 + e.nameLength)) return false;
        // The announced size is what goes out: a file that shrank or cannot
        // be opened is made up with zeros, one that grew is cut.
        std::ifstream in(e.path, std::ios::binary);
        uint64_t left = e.fileSize;
        while (left > 0) {
            // The file goes out in pieces of at most 1024 bytes: 2500 bytes make 1024, 1024 and
            // 452.
            size_t want = size_t(std::min<uint64_t>(left, chunk.size()));
            size_t got = 0;
            // A read that comes up short puts the stream into a failed state, so later rounds skip
            // this branch and send only zeros.
            if (in) {
                in.read(chunk.data(), std::streamsize(want));
                got = size_t(in.gcount());
            }
            // The chunk is reused for all files. Without this fill the missing bytes would be left
            // over from an earlier piece, possibly of another file.
            std::fill(chunk.begin() + std::ptrdiff_t(got), chunk.begin() + std::ptrdiff_t(want), 0);
            if (!c.SendRaw(chunk.data(), want)) return false;
            left -= want;
        }
    }
    return false;
}

// Equal to the whole budget of BlockAdmission, so a block of this size is admitted only while no
// other holds bytes. It also fits an int, which the length is cast to for the host.
constexpr uint32_t kMaxImportBytes = 128u << 20;

// The host's answer before a block is read (no data): whether the kind
// admits this operator (length -1) and a block of this length.
bool ImportAdmitted(ActionContext& c, int type, int length) {
    // The length travels in through out and the verdict comes back in it; anything but 1 refuses.
    // The caller must therefore set out again before its real import call.
    c.out = length;
    c.Call(type, nullptr, NQEG_DATA_IMPORT);
    // The block is read without the request lock.
    c.Unlock();
    return c.out == 1;
}

// A refusal once the client may already be sending its block: the reply,
// then the connection ends so that the block's bytes are never read as a
// request.
bool RefuseBlock(ActionContext& c) {
    // The size leaves out the terminating zero of the array. Returning false keeps the dispatcher
    // from sending a second reply on the closed connection.
    c.SendOwn(kError, sizeof kError - 1);
    c.conn.LingerClose(500, 64 * 1024);
    return false;
}

// The exchange has fixed steps: take a slot, ask for the right, send the interim reply, read the
// 4-byte length, reserve and ask again, read the block, import it, send the final reply. The
// client so gets two complete replies to one request.
bool ImportData(ActionContext& c) {
    // Checked apart from its value, because a missing type would read as 0 and pass for a real
    // one.
    if (!c.Has("type=")) return Outcome(c, false);
    const int type = c.Int("type=");
    std::string_view cookie;
    if (!c.Raw("usercookie=", &cookie, "\r\n")) cookie = {};
    // Keyed by the cookie's text as sent. The object lives to the end of the handler, so each
    // return below gives back the slot and the reserved bytes.
    BlockAdmission admission{std::string(cookie)};
    // The kind's right and the operator's share of the request threads are
    // checked before the client is asked for its block.
    if (!admission.Enter()) {
        DebugTrace("importdata: refused, the session or the server reads its most blocks already\n");
        return Outcome(c, false);
    }
    if (!ImportAdmitted(c, type, -1)) return Outcome(c, false);
    // The client sends its block only after this first reply.
    std::string interim = ReplyHeader(sizeof kSuccess - 1) + kSuccess;
    // This send leaves no lock held, so the slow reads that follow block no other request's host
    // calls.
    if (!c.SendRaw(interim.data(), interim.size())) return false;
    std::string lengthBytes, data;
    if (!c.reader.ReadExact(lengthBytes, 4)) return Outcome(c, false);
    // The length is taken in the byte order of this machine.
    uint32_t n;
    std::memcpy(&n, lengthBytes.data(), 4);
    // The order counts. The size limit comes first, so the cast to int stays positive; the budget
    // is taken before the host is asked and before memory is spent. An empty block skips the
    // second question and goes straight to the import.
    if (n > kMaxImportBytes || !admission.Reserve(n) || (n >= 1 && !ImportAdmitted(c, type, int(n)))) {
        DebugTrace("importdata: a block of %u bytes refused\n", n);
        return RefuseBlock(c);
    }
    if (n >= 1 && !c.reader.ReadExact(data, n)) return Outcome(c, false);
    // The terminator is not part of the length the host gets in out.
    data.push_back('\0');
    // Set afresh, since out still holds the verdict of ImportAdmitted. The call takes the lock
    // again that was released there.
    c.out = int(n);
    c.Call(type, data.data(), NQEG_DATA_IMPORT);
    const bool ok = c.out == 1;
    // The block's memory goes back to the system, not only to the heap.
    std::string().swap(data);
#ifdef __GLIBC__
    if (n > (1u << 20)) malloc_trim(0);
#endif
    return Outcome(c, ok);
}

// ---- attendance set actions ----------------------------------------------------------------
// The leave and overtime records open with the same eight words at the same
// places: id, person, start, end and creation date and time.
constexpr RecordField kDatedHead[] = {
    KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, id, "&id="),       KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, personid, "&personid="),
    KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, sdate, "&sdate="), KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, stime, "&stime="),
    KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, edate, "&edate="), KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, etime, "&etime="),
    KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, cdate, "&cdate="), KDX_RECORD_FIELD(LEAVE_RECORD_UNIT, ctime, "&ctime="),
};
// kDatedHead is built from the offsets of the leave record but also fills the overtime record.
// Moving one of the eight words in either record needs the same move in the other.
static_assert(offsetof(OVERTIME_RECORD_UNIT, ctime) == offsetof(LEAVE_RECORD_UNIT, ctime));

// The remark is not listed because SetHoliday reads it as raw bytes.
constexpr RecordField kHolidayDate[] = {
    KDX_RECORD_FIELD(HOLIDAY_UNIT, year, "year="),
    KDX_RECORD_FIELD(HOLIDAY_UNIT, month, "month="),
    KDX_RECORD_FIELD(HOLIDAY_UNIT, day, "day="),
};

bool SetHoliday(ActionContext& c) {
    HOLIDAY_UNIT h{};
    ReadFields(c, &h, kHolidayDate);
    // Unlike a text field, the remark may fill its field to the last byte without a terminator,
    // and may contain zeros. One byte more marks the request bad, and SetRecord refuses it.
    c.Bytes("remark=", h.remark, sizeof h.remark);
    return SetRecord(c, c.Int("oper="), &h, NQEG_DATA_SET_HOLIDAY, true);
}

#define FIELD KDX_RECORD_FIELD
// The ampersand in front keeps the keys apart: "checkin=" is also the tail of "startcheckin=" and
// "endcheckin=", while "&checkin=" is part of neither.
constexpr RecordField kTimeFrameFields[] = {
    FIELD(TIMEFRAME_UNIT, id, "&id="),
    FIELD(TIMEFRAME_UNIT, name, "&name="),
    FIELD(TIMEFRAME_UNIT, startcheckin, "&startcheckin="),
    FIELD(TIMEFRAME_UNIT, checkin, "&checkin="),
    FIELD(TIMEFRAME_UNIT, endcheckin, "&endcheckin="),
    FIELD(TIMEFRAME_UNIT, delayallow, "&delayallow="),
    FIELD(TIMEFRAME_UNIT, startcheckout, "&startcheckout="),
    FIELD(TIMEFRAME_UNIT, checkout, "&checkout="),
    FIELD(TIMEFRAME_UNIT, endcheckout, "&endcheckout="),
    FIELD(TIMEFRAME_UNIT, earlyallow, "&earlyallow="),
};

// The work shift as this action carries it (84 bytes).
struct WorkShiftActionRecord {
    uint32_t id;
    char name[64];
    uint32_t periodunit;
    uint32_t periodcount;
    uint32_t timeframes;
    uint32_t dates;
};
// 4 + 64 + 4 * 4 bytes. The record goes to the host as plain memory, so its layout may not shift.
// The name holds at most 63 bytes of text and its terminator.
static_assert(sizeof(WorkShiftActionRecord) == 84);
constexpr RecordField kWorkShiftFields[] = {
    FIELD(WorkShiftActionRecord, id, "&id="),
    FIELD(WorkShiftActionRecord, name, "&name="),
    FIELD(WorkShiftActionRecord, periodunit, "&periodunit="),
    FIELD(WorkShiftActionRecord, periodcount, "&periodcount="),
    FIELD(WorkShiftActionRecord, timeframes, "&timeframes="),
    FIELD(WorkShiftActionRecord, dates, "&dates="),
};

// The "&id=" key needs its ampersand here, since "personid=" ends in the same letters.
constexpr RecordField kSuppleFields[] = {
    FIELD(SUPPLE_ATTEND_UNIT, id, "&id="),
    FIELD(SUPPLE_ATTEND_UNIT, personid, "&personid="),
    FIELD(SUPPLE_ATTEND_UNIT, date, "&date="),
    FIELD(SUPPLE_ATTEND_UNIT, supplestate, "&supplestate="),
    FIELD(SUPPLE_ATTEND_UNIT, supplereason, "&supplereason="),
    FIELD(SUPPLE_ATTEND_UNIT, approvalstate, "&approvalstate="),
    FIELD(SUPPLE_ATTEND_UNIT, approvalreason, "&approvalreason="),
    FIELD(SUPPLE_ATTEND_UNIT, remark, "&remark="),
};

constexpr RecordField kLeaveCategoryFields[] = {
    FIELD(LEAVE_CATEGORY_UNIT, id, "&id="),
    FIELD(LEAVE_CATEGORY_UNIT, minunit, "&minunit="),
    FIELD(LEAVE_CATEGORY_UNIT, unittype, "&unittype="),
    FIELD(LEAVE_CATEGORY_UNIT, rounding, "&rounding="),
    FIELD(LEAVE_CATEGORY_UNIT, name, "&name="),
    FIELD(LEAVE_CATEGORY_UNIT, notation, "&notation="),
    FIELD(LEAVE_CATEGORY_UNIT, remark, "&remark="),
};

// Only what follows the eight common words; SetLeaveRecord reads kDatedHead for those. The
// spelling "leavecategroyid" is what a request has to carry: under any other key the value would
// be read as 0.
constexpr RecordField kLeaveFields[] = {
    FIELD(LEAVE_RECORD_UNIT, leavecategroyid, "&leavecategroyid="),
    FIELD(LEAVE_RECORD_UNIT, askreason, "&askreason="),
    FIELD(LEAVE_RECORD_UNIT, approvalstate, "&approvalstate="),
    FIELD(LEAVE_RECORD_UNIT, approvalreason, "&approvalreason="),
    FIELD(LEAVE_RECORD_UNIT, remark, "&remark="),
};

// The overtime part after the common words, which SetOvertimeRecord reads through kDatedHead.
constexpr RecordField kOvertimeFields[] = {
    FIELD(OVERTIME_RECORD_UNIT, type, "&type="),
    FIELD(OVERTIME_RECORD_UNIT, reason, "&reason="),
    FIELD(OVERTIME_RECORD_UNIT, approvalstate, "&approvalstate="),
    FIELD(OVERTIME_RECORD_UNIT, approvalreason, "&approvalreason="),
    FIELD(OVERTIME_RECORD_UNIT, remark, "&remark="),
};

constexpr RecordField kSpecialScheduleFields[] = {
    FIELD(SPECIAL_SCHEDULE_UNIT, id, "&id="),         FIELD(SPECIAL_SCHEDULE_UNIT, stime, "&stime="),
    FIELD(SPECIAL_SCHEDULE_UNIT, etime, "&etime="),   FIELD(SPECIAL_SCHEDULE_UNIT, timeframe, "&timeframe="),
    FIELD(SPECIAL_SCHEDULE_UNIT, remark, "&remark="),
};

constexpr RecordField kSmtpFields[] = {
    FIELD(SMTP_SERVER_UNIT, ssl, "&ssl="),
    FIELD(SMTP_SERVER_UNIT, port, "&port="),
    FIELD(SMTP_SERVER_UNIT, serveraddr, "&serveraddr="),
    FIELD(SMTP_SERVER_UNIT, senderemail, "&senderemail="),
    FIELD(SMTP_SERVER_UNIT, user, "&user="),
    FIELD(SMTP_SERVER_UNIT, password, "&password="),
};

// A single text, kept as a table so that SetFromFields can serve this action too.
constexpr RecordField kRecentAddrFields[] = {FIELD(RECENT_EMAIL_ADDR_UNIT, addr, "&addr=")};

constexpr RecordField kValidCardFields[] = {
    FIELD(VALID_CARD_SCHEDULE_UNIT, id, "&id="),
    FIELD(VALID_CARD_SCHEDULE_UNIT, holidayid, "&holidayid="),
    FIELD(VALID_CARD_SCHEDULE_UNIT, name, "&name="),
    FIELD(VALID_CARD_SCHEDULE_UNIT, datetime, "&datetime="),
};

constexpr RecordField kHolidayScheduleFields[] = {
    FIELD(HOLIDAY_SCHEDULE_UNIT, id, "&id="),
    FIELD(HOLIDAY_SCHEDULE_UNIT, name, "&name="),
    FIELD(HOLIDAY_SCHEDULE_UNIT, date, "&date="),
};

constexpr RecordField kReportScheduleFields[] = {
    FIELD(REPORT_SCHEDULE_UNIT, id, "&id="),
    FIELD(REPORT_SCHEDULE_UNIT, sendtime, "&sendtime="),
    FIELD(REPORT_SCHEDULE_UNIT, timeframetype, "&timeframetype="),
    FIELD(REPORT_SCHEDULE_UNIT, staffgroup, "&staffgroup="),
    FIELD(REPORT_SCHEDULE_UNIT, reporttype, "&reporttype="),
    FIELD(REPORT_SCHEDULE_UNIT, name, "&name="),
    FIELD(REPORT_SCHEDULE_UNIT, mail, "&mail="),
    FIELD(REPORT_SCHEDULE_UNIT, mailsub, "&mailsub="),
    FIELD(REPORT_SCHEDULE_UNIT, mailtext, "&mailtext="),
};

// The group's name is absent because it ends differently from these numbers; SetPersonGroup reads
// it by itself.
constexpr RecordField kPersonGroupNumbers[] = {
    FIELD(PERSON_GROUP_UNIT, id, "&id="),
    FIELD(PERSON_GROUP_UNIT, parentid, "&parentid="),
    FIELD(PERSON_GROUP_UNIT, schid, "&schid="),
};
#undef FIELD

// Time frames, work shifts and leave categories succeed only when the host answers exactly 1.
bool SetTimeFrame(ActionContext& c) {
    return SetFromFields<TIMEFRAME_UNIT>(c, kTimeFrameFields, NQEG_DATA_SET_TIME_FRAME, true, true);
}
bool SetWorkShift(ActionContext& c) {
    return SetFromFields<WorkShiftActionRecord>(c, kWorkShiftFields, NQEG_DATA_SET_WORK_SHIFT, true, true);
}
// Any positive answer is success here, so a host that returns something larger than 1 is not
// reported as failing.
bool SetSuppleAttend(ActionContext& c) {
    return SetFromFields<SUPPLE_ATTEND_UNIT>(c, kSuppleFields, NQEG_DATA_SET_SUPPLE_ATTEND, true, false);
}
bool SetLeaveCategory(ActionContext& c) {
    return SetFromFields<LEAVE_CATEGORY_UNIT>(c, kLeaveCategoryFields, NQEG_DATA_SET_LEAVE_CATEGORY, true, true);
}
bool SetSpecialSchedule(ActionContext& c) {
    return SetFromFields<SPECIAL_SCHEDULE_UNIT>(c, kSpecialScheduleFields, NQEG_DATA_SET_SPECIAL_SCHEDULE, true, false);
}
// There is no operation: the host gets value 0 even if the request carries "&oper=".
bool SetSmtpServerInfo(ActionContext& c) {
    return SetFromFields<SMTP_SERVER_UNIT>(c, kSmtpFields, NQEG_DATA_SET_SMTP_SERVER, false, false);
}
bool SetRecentEmailAddr(ActionContext& c) {
    return SetFromFields<RECENT_EMAIL_ADDR_UNIT>(c, kRecentAddrFields, NQEG_DATA_SET_RECENT_EMAIL, true, false);
}
bool SetValidCardSchedule(ActionContext& c) {
    return SetFromFields<VALID_CARD_SCHEDULE_UNIT>(c, kValidCardFields, NQEG_DATA_SET_VALID_CARD_SCHEDULE, false,
                                                   false);
}
bool SetHolidaySchedule(ActionContext& c) {
    return SetFromFields<HOLIDAY_SCHEDULE_UNIT>(c, kHolidayScheduleFields, NQEG_DATA_SET_HOLIDAY_SCHEDULE, false,
                                                false);
}
bool SetReportSchedule(ActionContext& c) {
    return SetFromFields<REPORT_SCHEDULE_UNIT>(c, kReportScheduleFields, NQEG_DATA_SET_REPORT_SCHEDULE, true, false);
}

// The two tables fill different members of one record, so SetFromFields, which takes a single
// table, does not fit. A text too long in either still reaches the check in SetRecord.
bool SetLeaveRecord(ActionContext& c) {
    LEAVE_RECORD_UNIT l{};
    ReadFields(c, &l, kDatedHead);
    ReadFields(c, &l, kLeaveFields);
    return SetRecord(c, c.Int("&oper="), &l, NQEG_DATA_SET_LEAVE_RECORD, false);
}

bool SetOvertimeRecord(ActionContext& c) {
    OVERTIME_RECORD_UNIT o{};
    ReadFields(c, &o, kDatedHead);
    ReadFields(c, &o, kOvertimeFields);
    return SetRecord(c, c.Int("&oper="), &o, NQEG_DATA_SET_OVERTIME_RECORD, false);
}

bool SetPersonGroup(ActionContext& c) {
    PERSON_GROUP_UNIT g{};
    ReadFields(c, &g, kPersonGroupNumbers);
    // The name runs to the end of its line, not to the next '&'.
    c.Text("&name=", g.name, sizeof g.name, "\r\n");
    return SetRecord(c, c.Int("&oper="), &g, NQEG_DATA_SET_PERSON_GROUP, false);
}

// The duration itself is the value word and no record is passed. A missing key sends 0.
bool SetLoginDuration(ActionContext& c) {
    c.Call(c.Int("&duration="), nullptr, NQEG_DATA_SET_LOGIN_DURATION);
    return Outcome(c, c.out == 1);
}

// The schedule comes as the request's body and is passed on as it is, without fields. A missing
// length counts as 0 and gives the host a null pointer; a length beyond the received body is
// refused, and bytes after the declared length are left out.
bool SetPersonSchedule(ActionContext& c) {
    std::string_view raw;
    const int n = c.Raw("Content-Length: ", &raw, "\r\n") ? std::atoi(std::string(raw).c_str()) : 0;
    if (n < 0 || size_t(n) > c.req.body.size()) return Outcome(c, false);
    std::vector<char> buf(c.req.body.begin(), c.req.body.begin() + n);
    // The host learns the length through out and answers in the same word, where anything above 0
    // is success.
    c.out = n;
    c.Call(c.Int("&oper="), buf.empty() ? nullptr : buf.data(), NQEG_DATA_SET_PERSON_SCHEDULE);
    return Outcome(c, c.out > 0);
}

// Stricter than SetCardToDevice: an answer of 0 is a failure here and goes out as ErrorCode=0.
bool SetGroupScheduleToDevice(ActionContext& c) {
    c.Call(c.Int("&chan="), nullptr, NQEG_DATA_GROUP_SCHEDULE_TO_DEVICE);
    if (c.out < 1)
        ErrorCodeBody(c, c.out);
    else
        c.body = kSuccess;
    return true;
}

// ---- get actions --------------------------------------------------------------------------------
bool GetHoliday(ActionContext& c) {
    // Room for one record a day in a leap year. The host's answer is taken as a length in bytes.
    return GetFixed(c, c.Int("year="), 366 * sizeof(HOLIDAY_UNIT), NQEG_DATA_GET_HOLIDAY, false);
}
bool GetTimeFrame(ActionContext& c) {
    return GetFixed(c, 0, 100 * sizeof(TIMEFRAME_UNIT), NQEG_DATA_GET_TIME_FRAME, false);
}
bool GetWorkShift(ActionContext& c) { return GetFixed(c, 0, 1048576, NQEG_DATA_GET_WORK_SHIFT, false); }
bool GetPersonGroup(ActionContext& c) {
    // This one enters the host call with out at 0 instead of the cookie answer.
    return GetFixed(c, 0, 100 * sizeof(PERSON_GROUP_UNIT), NQEG_DATA_GET_PERSON_GROUP, true);
}
bool GetLeaveCategory(ActionContext& c) {
    return GetFixed(c, 0, 32 * sizeof(LEAVE_CATEGORY_UNIT), NQEG_DATA_GET_LEAVE_CATEGORY, false);
}
bool GetValidCardSchedule(ActionContext& c) {
    // The host answers with a count here, so the record size is passed for GetFixed to turn it
    // into bytes, ten records at most.
    return GetFixed(c, 0, 10 * sizeof(VALID_CARD_SCHEDULE_UNIT), NQEG_DATA_GET_VALID_CARD_SCHEDULE, true,
                    sizeof(VALID_CARD_SCHEDULE_UNIT));
}
bool GetHolidaySchedule(ActionContext& c) {
    return GetFixed(c, 0, 10 * sizeof(HOLIDAY_SCHEDULE_UNIT), NQEG_DATA_GET_HOLIDAY_SCHEDULE, true,
                    sizeof(HOLIDAY_SCHEDULE_UNIT));
}
bool GetReportSchedule(ActionContext& c) {
    // No record size, unlike the two gets above it: the answer is already a length in bytes,
    // although the buffer is measured in records too.
    return GetFixed(c, 0, 10 * sizeof(REPORT_SCHEDULE_UNIT), NQEG_DATA_GET_REPORT_SCHEDULE, true);
}

bool GetPersonSchedule(ActionContext& c) { return GetTwoStep(c, 0, NQEG_DATA_GET_PERSON_SCHEDULE); }
bool GetSpecialSchedule(ActionContext& c) { return GetTwoStep(c, 0, NQEG_DATA_GET_SPECIAL_SCHEDULE); }
// The person goes to the host as the value word in both steps, so the size and the data belong to
// the same query. A missing key asks with 0.
bool GetSuppleAttend(ActionContext& c) { return GetTwoStep(c, c.Int("&personid="), NQEG_DATA_GET_SUPPLE_ATTEND); }
bool GetLeaveRecord(ActionContext& c) { return GetTwoStep(c, c.Int("&personid="), NQEG_DATA_GET_LEAVE_RECORD); }
bool GetOvertimeRecord(ActionContext& c) { return GetTwoStep(c, c.Int("&personid="), NQEG_DATA_GET_OVERTIME_RECORD); }

// As with GetMaxPersonNum, the number arrives in word and out must be exactly 1 for it to count.
bool GetLoginDuration(ActionContext& c) {
    uint32_t word = 0;
    c.Call(0, &word, NQEG_DATA_GET_LOGIN_DURATION);
    if (c.out != 1) return Outcome(c, false);
    char b[80];
    std::snprintf(b, sizeof b, "Response=Success\r\nduration=%d\r\n\r\n", int(word));
    c.body = b;
    return true;
}

// The reply is always the whole record, whatever the host answers in out. If the host fills
// nothing in, the client receives zeros.
bool GetSmtpServerInfo(ActionContext& c) {
    SMTP_SERVER_UNIT s{};
    c.out = 0;
    c.Call(0, &s, NQEG_DATA_GET_SMTP_SERVER);
    c.SendOwn(&s, sizeof s);
    return false;
}

constexpr int kMaxRecentAddrs = 65536;
// Two steps like GetTwoStep, but the host counts addresses instead of bytes, so the limit and the
// clamp are in records. The second call enters with the count still in out, and a larger answer is
// cut to the n records allocated.
bool GetRecentEmailAddr(ActionContext& c) {
    c.out = 0;
    c.Call(0, nullptr, NQEG_DATA_GET_RECENT_EMAIL);
    const int n = c.out;
    if (n <= 0 || n > kMaxRecentAddrs) {
        c.SendOwn(nullptr, 0);
        return false;
    }
    std::vector<RECENT_EMAIL_ADDR_UNIT> list(size_t(n), RECENT_EMAIL_ADDR_UNIT{});
    c.Call(0, list.data(), NQEG_DATA_GET_RECENT_EMAIL);
    c.SendOwn(list.data(), Clamp(c.out, size_t(n)) * sizeof(RECENT_EMAIL_ADDR_UNIT));
    return false;
}

// ---- the table and dispatch ---------------------------------------------------------------------
struct Action {
    // Compared whole and with case, so "Config" finds nothing in the table.
    const char* name;
    Handler handler;
};

// Searched from the top with the first match taken. The order also fixes the index that ActionName
// uses.
constexpr Action kActions[] = {
    {"config", Config},
    {"getadminright", AdminRight},
    {"getuseractivetime", AdminRight},
    {"logquery", LogQuery},
    {"setpersonel", SetPersonel},
    {"getmaxpersonnum", GetMaxPersonNum},
    {"querypersonel", QueryPersonel},
    {"setcardtodevice", SetCardToDevice},
    {"getcardfromdevice", GetCardFromDevice},
    {"synclogfromdevice", SyncLogFromDevice},
    {"importdata", ImportData},
    {"setholiday", SetHoliday},
    {"getholiday", GetHoliday},
    {"settimeframe", SetTimeFrame},
    {"gettimeframe", GetTimeFrame},
    {"getloginduration", GetLoginDuration},
    {"setloginduration", SetLoginDuration},
    {"setworkshift", SetWorkShift},
    {"getworkshift", GetWorkShift},
    {"setpersonschedule", SetPersonSchedule},
    {"getpersonschedule", GetPersonSchedule},
    {"setpersongroup", SetPersonGroup},
    {"getpersongroup", GetPersonGroup},
    {"setsuppleattend", SetSuppleAttend},
    {"getsuppleattend", GetSuppleAttend},
    {"setleavecategory", SetLeaveCategory},
    {"getleavecategory", GetLeaveCategory},
    {"getleaverecord", GetLeaveRecord},
    {"setleaverecord", SetLeaveRecord},
    {"setspecialschedule", SetSpecialSchedule},
    {"getspecialschedule", GetSpecialSchedule},
    {"getovertimerecord", GetOvertimeRecord},
    {"setovertimerecord", SetOvertimeRecord},
    {"getsmtpserverinfo", GetSmtpServerInfo},
    {"setsmtpserverinfo", SetSmtpServerInfo},
    {"getrecentemailaddr", GetRecentEmailAddr},
    {"setrecentemailaddr", SetRecentEmailAddr},
    {"setvalidcardschedule", SetValidCardSchedule},
    {"getvalidcardschedule", GetValidCardSchedule},
    {"setholidayschedule", SetHolidaySchedule},
    {"getholidayschedule", GetHolidaySchedule},
    {"setgroupscheduletodevice", SetGroupScheduleToDevice},
    {"getreportschedule", GetReportSchedule},
    {"setreportschedule", SetReportSchedule},
};
// A row added or dropped has to change this number as well, which catches one lost by accident.
static_assert(sizeof kActions / sizeof kActions[0] == 44);

constexpr char kNotAllowed[] = "HTTP/1.0 405 Method Not Allowed - entrance guard server\r\nContent-Length: 0\r\n\r\n";
// A longer name skips every lookup and is answered like an unknown one.
constexpr size_t kMaxActionName = 99;

}  // namespace

int ActionCount() { return int(sizeof kActions / sizeof kActions[0]); }
// No range check: i must lie between 0 and ActionCount() - 1.
const char* ActionName(int i) { return kActions[i].name; }

// Finds the handler, checks the cookie where needed, runs the handler and sends its body unless it
// has replied itself. An unknown action is answered before any host call or lock.
void HandleActionRequest(const HttpRequest& req, Connection& conn, RequestReader& reader, ConnectionLogin* login) {
    uint32_t address = 0;
    conn.Peer(&address);
    // A named object, so it lasts until the request is finished and covers all host calls made in
    // between.
    const RequestPeerScope peer(address);
    ActionContext c(req, conn, reader, login);
    std::string_view name;
    Handler handler = nullptr;
    bool needsCookie = true;
    if (c.Raw("action=", &name) && name.size() <= kMaxActionName) {
        for (const Action& a : kActions)
            if (name == a.name) {
                handler = a.handler;
                // In this table only Config runs without the cookie check; it deals with the
                // cookie inside its envelope.
                needsCookie = a.handler != Config;
                break;
            }
        // The own table wins over the older interface, and both over the portrait actions, so a
        // name they share keeps its handler from above. The older lookup can also change
        // needsCookie.
        if (!handler && OlderInterfaceOn()) handler = FindOlderAction(name, &needsCookie);
        if (!handler) handler = FindPortraitAction(name);
    }
    if (!handler) {
        c.SendRaw(kNotAllowed, sizeof kNotAllowed - 1);
        return;
    }
    // Stays true when the cookie is refused, so that the error CheckCookie put into the body is
    // sent.
    bool sendBody = true;
    if (!needsCookie || c.CheckCookie()) sendBody = handler(c);
    // Before Unlock, so it still runs under the hold when the handler only filled the body.
    if (OlderInterfaceOn()) EndOlderRequest();
    // Needed for handlers that replied without a later unlock of their own; where the hold is
    // already gone this changes nothing, and SendOwn below unlocks once more.
    c.Unlock();
    if (sendBody) c.SendOwn(c.body.data(), c.body.size());
}

}  // namespace nqeg
