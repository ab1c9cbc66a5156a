// Sections: field rules / progress / import state / layouts / the run / start and worker.
#include "server/db/tables/PersonelImport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/crypto/random.h"
#include "server/db/tables/CsvReader.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

// ---- field rules -----------------------------------------------------------------

namespace kdx::tables {

int64_t ParseBracketNumber(std::string_view t) {
    size_t open = t.find('(');
    size_t close = t.rfind(')');
    size_t b = open == std::string_view::npos ? 0 : open + 1;
    size_t e = close == std::string_view::npos || close < b ? t.size() : close;
    return ReadInt64(t.substr(b, e - b));
}

namespace {
bool DottedQuad(std::string_view s, int out[4]) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos) return false;
    auto parts = SplitTrimmed(s, '.');
    if (parts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (!IsDigits(parts[i]) || parts[i].size() > 3) return false;
        out[i] = int(ReadInt64(parts[i]));
        if (out[i] > 255) return false;
    }
    return true;
}

std::string HexAddress(const int q[4], unsigned port) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x:%x", q[0], q[1], q[2], q[3], port);
    return buf;
}
}  // namespace

std::string RewriteSipNumber(const std::string& f) {
    size_t colon = f.find(':');
    int q[4] = {0, 0, 0, 0};
    if (colon != std::string::npos) {
        std::string_view host(f.data(), colon), port(f.data() + colon + 1, f.size() - colon - 1);
        if (host.empty() || !DottedQuad(host, q)) q[0] = q[1] = q[2] = q[3] = 0;
        unsigned p = 5060;
        if (!port.empty()) {
            if (!IsDigits(port) || port.size() > 5 || ReadInt64(port) > 65535)
                p = 0;
            else
                p = unsigned(ReadInt64(port));
        }
        return HexAddress(q, p);
    }
    if (DottedQuad(f, q)) return HexAddress(q, 5060);
    if (f.size() >= 513) return {};
    for (char c : f)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("-_!.~*'()+$", c)) return {};
    return f;
}

}  // namespace kdx::tables

// ---- progress --------------------------------------------------------------------

namespace {
std::mutex g_sinkMutex;
ImportProgressSink g_sink;

void ReportProgress(int progress, const PersonelImportResult* result) {
    ImportProgressSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) sink(progress, result);
}
}  // namespace

void SetImportProgressSink(ImportProgressSink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

namespace {

// The named-layout columns; their positions are the field codes.
constexpr const char* kColumns[] = {"Enable",           "UserId",         "Username",       "Card_type",    "ID_Number",
                                    "Card_Number",      "Private_PIN",    "door1Allowed",   "door2Allowed", "Gender",
                                    "Valid_Start_Date", "Valid_End_Date", "Virtual_Number", "Sip_Number",   "account",
                                    "Cellphone",        "Schedule_id",    "Group_id",       "appButton",    "appQr",
                                    "appBle",           "appNfc",         "addTime"};
constexpr int kColumnCount = int(std::size(kColumns));
constexpr int kFixedColumns = 14;
constexpr int kMaxUserIdTries = 102;

// "%08d%06d": up to 8 digits of date, then up to 6 of time.
void ReadDateTime(std::string_view s, uint32_t* date, uint32_t* time) {
    s = Trim(s);
    size_t i = 0;
    uint32_t d = 0, t = 0;
    for (size_t n = 0; n < 8 && i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++n, ++i)
        d = d * 10 + uint32_t(s[i] - '0');
    if (i == 0) return;
    *date = d;
    size_t j = i;
    for (size_t n = 0; n < 6 && j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])); ++n, ++j)
        t = t * 10 + uint32_t(s[j] - '0');
    if (j > i) *time = t;
}

// ---- import state ------------------------------------------------------------------

// Where an index key points: a stored person or an accepted row.
struct Ref {
    bool stored;
    size_t index;
};

struct Row {
    size_t line;
    bool removed = false;
};

// The accepted persons until they are inserted. A person record is 960
// bytes, mostly the empty tails of its text arrays; kept whole, a large file
// would take ten times the memory, and fresh memory costs a page fault per
// page. Each record is kept with its runs of zero bytes squeezed out: pairs
// of (zero count, literal count) as two 16-bit numbers, then the literal
// bytes.
class PackedPersons {
public:
    void Reserve(size_t persons) {
        offsets_.reserve(persons + 1);
        bytes_.reserve(persons * 160);
    }
    void Add(const PERSONEL_UNIT& p) {
        const auto* b = reinterpret_cast<const unsigned char*>(&p);
        constexpr size_t n = sizeof p;
        size_t i = 0;
        while (i < n) {
            size_t zeros = i;
            while (zeros < n && b[zeros] == 0) ++zeros;
            // A literal ends where four zero bytes in a row (or the end) begin.
            size_t end = zeros, run = 0;
            for (size_t k = zeros; k < n; ++k) {
                run = b[k] == 0 ? run + 1 : 0;
                if (run == 4) break;
                if (b[k] != 0) end = k + 1;
            }
            Put(uint16_t(zeros - i));
            Put(uint16_t(end - zeros));
            bytes_.append(reinterpret_cast<const char*>(b + zeros), end - zeros);
            i = end == zeros ? n : end;
        }
        offsets_.push_back(bytes_.size());
    }
    // The i-th record, whole.
    void Get(size_t index, PERSONEL_UNIT& p) const {
        std::memset(&p, 0, sizeof p);
        auto* b = reinterpret_cast<unsigned char*>(&p);
        size_t at = index == 0 ? 0 : offsets_[index - 1];
        const size_t end = offsets_[index];
        size_t out = 0;
        while (at < end) {
            const size_t zeros = Take(at), literal = Take(at + 2);
            at += 4;
            out += zeros;
            std::memcpy(b + out, bytes_.data() + at, literal);
            out += literal;
            at += literal;
        }
    }
    size_t size() const { return offsets_.size(); }

private:
    void Put(uint16_t v) {
        bytes_ += char(v & 0xFF);
        bytes_ += char(v >> 8);
    }
    size_t Take(size_t at) const { return size_t(uint8_t(bytes_[at])) | size_t(uint8_t(bytes_[at + 1])) << 8; }

    std::string bytes_;
    std::vector<size_t> offsets_;  // end of each record in bytes_
};

class Import {
public:
    Import(CAdoDatabase& db, bool recover, PersonelImportResult& r) : db_(db), recover_(recover), r_(r) {}

    bool Load();
    void Header(const std::vector<std::string>& header, bool named);
    void Reserve(size_t lines) {
        rows_.reserve(lines);
        packed_.Reserve(lines);
        cards_.reserve(stored_.size() + lines);
        users_.reserve(stored_.size() + lines);
    }
    void AddRow(const CsvRecord& rec);
    bool InsertAll();
    void Progress(size_t value);

private:
    bool FillNamed(const CsvRecord& rec, PERSONEL_UNIT& p, std::string* why);
    bool FillFixed(const CsvRecord& rec, PERSONEL_UNIT& p, std::string* why);
    bool GenerateUserId(PERSONEL_UNIT& p);
    bool ClaimUserId(PERSONEL_UNIT& p, size_t line, std::string* why);
    bool ClaimCard(PERSONEL_UNIT& p, size_t line, std::string* why);
    // Recover mode: drops what holds key in the index (and every stored person
    // or accepted row with it), so that the row of line takes its place.
    bool Replace(std::unordered_map<std::string, Ref>& index, const std::string& key, bool byCard, size_t line);
    void Unindex(const PERSONEL_UNIT& p, Ref ref);
    PERSONEL_UNIT At(Ref r) const {
        PERSONEL_UNIT p;
        if (r.stored)
            p = stored_[r.index];
        else
            packed_.Get(r.index, p);
        return p;
    }

    CAdoDatabase& db_;
    bool recover_;
    PersonelImportResult& r_;
    bool named_ = false;
    std::vector<int> codes_;  // header position -> field code, -1 ignored
    int door1_ = 0;
    std::vector<PERSONEL_UNIT> stored_;
    std::vector<bool> storedGone_;
    std::unordered_map<std::string, Ref> cards_, users_;
    std::vector<Row> rows_;
    PackedPersons packed_;  // the person of each row
    // Everything that carries a key, for the replacements of recover mode.
    using Holders = std::unordered_map<std::string, std::vector<Ref>>;
    Holders cardHolders_, userHolders_;
    size_t lastProgress_ = 0;
    uint32_t highest_ = 0;
};

void Import::Progress(size_t value) {
    if (value % 10 != 0 || value <= lastProgress_ || value >= 100) return;
    lastProgress_ = value;
    ReportProgress(int(value), nullptr);
}

bool Import::Load() {
    // The highest id before any delete: a replaced person's id is not reused.
    if (!LoadAllPersonel(db_, stored_) || !GetMaxPersonelId(&highest_, db_)) return false;
    storedGone_.assign(stored_.size(), false);
    for (size_t i = 0; i < stored_.size(); ++i) {
        std::string card = FieldText(stored_[i].CardNum), user = FieldText(stored_[i].fdUserName);
        // Who holds a key matters only to recover mode's replacements.
        if (!card.empty()) {
            if (recover_) cardHolders_[card].push_back(Ref{true, i});
            cards_.emplace(std::move(card), Ref{true, i});
        }
        if (!user.empty()) {
            if (recover_) userHolders_[user].push_back(Ref{true, i});
            users_.emplace(std::move(user), Ref{true, i});
        }
    }
    return true;
}

void Import::Header(const std::vector<std::string>& header, bool named) {
    named_ = named;
    for (const auto& h : header) {
        int code = -1;
        for (int c = 0; c < kColumnCount; ++c)
            if (Trim(h) == kColumns[c]) code = c;
        codes_.push_back(code);
    }
}

void Import::Unindex(const PERSONEL_UNIT& p, Ref ref) {
    auto live = [&](Ref r) { return r.stored ? !storedGone_[r.index] : !rows_[r.index].removed; };
    auto drop = [&](std::unordered_map<std::string, Ref>& idx, Holders& holders, const std::string& key) {
        auto it = idx.find(key);
        if (it == idx.end() || it->second.stored != ref.stored || it->second.index != ref.index) return;
        idx.erase(it);
        // Another holder of the same key, if one is left, takes the place.
        auto h = holders.find(key);
        if (h == holders.end()) return;
        for (Ref other : h->second)
            if (live(other) && !(other.stored == ref.stored && other.index == ref.index)) {
                idx.emplace(key, other);
                break;
            }
    };
    drop(cards_, cardHolders_, FieldText(p.CardNum));
    drop(users_, userHolders_, FieldText(p.fdUserName));
}

bool Import::Replace(std::unordered_map<std::string, Ref>& index, const std::string& key, bool byCard, size_t line) {
    auto& holders = byCard ? cardHolders_ : userHolders_;
    auto found = holders.find(key);
    if (found != holders.end()) {
        for (Ref ref : found->second) {
            if (ref.stored) {
                if (storedGone_[ref.index]) continue;
                if (!DbExecute(db_, "DELETE FROM [tbPersonel] WHERE [ID] = ?", {FieldValue(stored_[ref.index].ID)}))
                    return false;
                storedGone_[ref.index] = true;
                ++r_.replaced;
            } else {
                Row& row = rows_[ref.index];
                if (row.removed) continue;
                row.removed = true;
                r_.refused.push_back({row.line, "replaced by line " + std::to_string(line)});
            }
            Unindex(At(ref), ref);
        }
        holders.erase(found);
    }
    index.erase(key);
    return true;
}

bool Import::GenerateUserId(PERSONEL_UNIT& p) {
    for (int i = 0; i < kMaxUserIdTries; ++i) {
        std::string id = kdx::crypto::RandomText(10);
        if (!id.empty() && !users_.count(id)) {
            FitField(p.fdUserName, id);
            return true;
        }
    }
    return false;
}

bool Import::ClaimUserId(PERSONEL_UNIT& p, size_t line, std::string* why) {
    std::string user = FieldText(p.fdUserName);
    if (user.empty()) {
        if (GenerateUserId(p)) return true;
        *why = "no free user id";
        return false;
    }
    if (!users_.count(user)) return true;
    if (!recover_) {
        *why = "user id already present: " + user;
        return false;
    }
    if (!Replace(users_, user, false, line)) {
        r_.failed = true;
        r_.error = "delete failed: " + db_.connection().LastError();
        return false;
    }
    return true;
}

bool Import::ClaimCard(PERSONEL_UNIT& p, size_t line, std::string* why) {
    std::string card = FieldText(p.CardNum);
    if (card.empty() || !cards_.count(card)) return true;
    if (!recover_) {
        *why = "card number already present: " + card;
        return false;
    }
    if (!Replace(cards_, card, true, line)) {
        r_.failed = true;
        r_.error = "delete failed: " + db_.connection().LastError();
        return false;
    }
    return true;
}

// ---- layouts -------------------------------------------------------------------------

#define FIT(field, text, name)                  \
    if (!FitField(p.field, text)) {             \
        *why = std::string(name) + " too long"; \
        return false;                           \
    }

bool Import::FillNamed(const CsvRecord& rec, PERSONEL_UNIT& p, std::string* why) {
    for (size_t i = 0; i < rec.fields.size() && i < codes_.size(); ++i) {
        const std::string& f = rec.fields[i];
        const int64_t n = ReadInt64(f);
        switch (codes_[i]) {
        case 0: p.CardEnable = uint8_t(n) ? 1 : 0; break;
        case 1: FIT(fdUserName, f, "UserId"); break;
        case 2: FIT(PersonName, f, "Username"); break;
        case 3: p.CardType = uint8_t(n) <= 1 ? uint8_t(n) : 255; break;
        case 4: FIT(AuthNum, f, "ID_Number"); break;
        case 5: FIT(CardNum, f, "Card_Number"); break;
        case 6: FIT(CardPassword, f, "Private_PIN"); break;
        case 7: door1_ = n < 0 ? 0 : int(std::min<int64_t>(n, 2)); break;
        case 8: {
            const int d2 = n < 0 ? 0 : int(std::min<int64_t>(n, 2));
            if (door1_ == 1 && d2 == 0)
                p.fdDoorRight = 0;
            else if (door1_ == 0 && d2 == 1)
                p.fdDoorRight = 1;
            else if (door1_ == 1 && d2 == 1)
                p.fdDoorRight = 2;
            else if (door1_ == 0 && d2 == 0)
                p.fdDoorRight = 3;
            break;
        }
        case 9: p.Sex = uint8_t(n) <= 1 ? uint8_t(n) : 2; break;
        case 10: ReadDateTime(f, &p.CardStartValidDate, &p.card_start_valid_time); break;
        case 11: ReadDateTime(f, &p.CardEndValidDate, &p.card_end_valid_time); break;
        case 12: p.RoomNum = uint32_t(n); break;
        case 13: FIT(TelPhone, RewriteSipNumber(f), "Sip_Number"); break;
        case 14: p.account = uint32_t(n); break;
        case 15: FIT(MobilePhone, f, "Cellphone"); break;
        case 16: p.fdSchID = n < 0 ? 0 : uint8_t(n); break;
        case 17: p.fdGroupID = n < 0 ? 0 : uint32_t(n); break;
        case 18:
            if (n) p.fdAppDoorCtrl |= 1;
            break;
        case 19:
            if (n) p.fdAppDoorCtrl |= 2;
            break;
        case 20:
            if (n) p.fdAppDoorCtrl |= 4;
            break;
        case 21:
            if (n) p.fdAppDoorCtrl |= 8;
            break;
        case 22: FIT(fdAddCardTime, f, "addTime"); break;
        default: break;
        }
    }
    return true;
}

bool Import::FillFixed(const CsvRecord& rec, PERSONEL_UNIT& p, std::string* why) {
    auto field = [&](size_t i) -> const std::string& {
        static const std::string empty;
        return i < rec.fields.size() ? rec.fields[i] : empty;
    };
    FitField(p.PersonName, AnsiToDb(field(0)));  // stored empty when too long
    p.Sex = uint8_t(ParseBracketNumber(field(1))) ? 1 : 0;
    int64_t g = ParseBracketNumber(field(2));
    p.fdGroupID = g < 0 ? 0 : uint32_t(g);
    p.RoomNum = uint32_t(uint64_t(ReadInt64(field(3))));
    FIT(TelPhone, field(4), "SIP number");
    p.CardType = uint8_t(ParseBracketNumber(field(5))) ? 255 : 0;
    FIT(CardNum, field(6), "card number");
    p.CardEnable = uint8_t(ParseBracketNumber(field(7))) == 1 ? 1 : 0;
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    std::sscanf(field(8).c_str(), "%d/%d/%d-%d/%d/%d", &y1, &m1, &d1, &y2, &m2, &d2);
    p.CardStartValidDate = uint32_t((y1 * 100 + m1) * 100 + d1);
    p.CardEndValidDate = uint32_t((y2 * 100 + m2) * 100 + d2);
    p.card_end_valid_time = 235959;
    int64_t s = ParseBracketNumber(field(9));
    p.fdSchID = s < 0 ? 0 : uint8_t(s);
    FIT(AuthNum, field(10), "identity number");
    FIT(MobilePhone, field(11), "mobile phone");
    FIT(Remark, field(12), "remark");
    FIT(CardPassword, field(13), "PIN");
    return true;
}
#undef FIT

void Import::AddRow(const CsvRecord& rec) {
    if (r_.failed) return;
    std::string why;
    PERSONEL_UNIT p;
    std::memset(&p, 0, sizeof p);
    bool ok = rec.error.empty();
    if (!ok) why = "malformed CSV: " + rec.error;
    if (ok) ok = named_ ? FillNamed(rec, p, &why) : FillFixed(rec, p, &why);
    if (ok) ok = ClaimUserId(p, rec.line, &why) && ClaimCard(p, rec.line, &why);
    if (r_.failed) return;
    if (!ok) {
        r_.refused.push_back({rec.line, why});
        return;
    }
    rows_.push_back(Row{rec.line});
    packed_.Add(p);
    const Ref ref{false, rows_.size() - 1};
    std::string user = FieldText(p.fdUserName);
    if (p.CardNum[0]) {
        std::string card = FieldText(p.CardNum);
        if (recover_) cardHolders_[card].push_back(ref);
        cards_.emplace(std::move(card), ref);
    }
    if (recover_) userHolders_[user].push_back(ref);
    users_.emplace(std::move(user), ref);
}

bool Import::InsertAll() {
    uint32_t next = highest_;
    size_t accepted = 0;
    for (const Row& row : rows_) accepted += row.removed ? 0 : 1;
    size_t k = 0;
    PERSONEL_UNIT p;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if (row.removed) continue;
        Progress(size_t(double(k) / double(accepted) * 50 + 50));
        packed_.Get(i, p);
        p.ID = ++next;
        if (!InsertPersonel(db_, p)) {
            r_.failed = true;
            r_.error = "insert of line " + std::to_string(row.line) + " failed: " + db_.connection().LastError();
            return false;
        }
        ++r_.inserted;
        ++k;
    }
    return true;
}

}  // namespace

// ---- the run ---------------------------------------------------------------------

PersonelImportResult RunPersonelImport(CAdoDatabase& db, const std::string& csv, bool recover) {
    PersonelImportResult r;
    CsvReader reader(csv);
    CsvRecord header;
    bool haveHeader = reader.Next(header) && header.error.empty();
    bool named = false;
    if (haveHeader)
        for (const auto& h : header.fields)
            for (const char* c : kColumns)
                if (Trim(h) == c) named = true;
    if (!haveHeader || header.fields.size() < size_t(kFixedColumns) ||
        (!named && header.fields.size() != size_t(kFixedColumns))) {
        ReportProgress(100, &r);
        return r;
    }
    r.headerOk = true;
    const size_t lines = reader.LineCount();

    kdx::db::Transaction tx(db.connection());
    Import im(db, recover, r);
    if (tx.result() != kdx::db::kOk || !im.Load()) {
        r.failed = true;
        r.error = "stored persons could not be read";
    } else {
        im.Header(header.fields, named);
        // A hint, kept below what the rows of a text this size could take anyway.
        im.Reserve(std::min(lines, csv.size() / 64 + 1));
        CsvRecord rec;
        while (!r.failed && reader.Next(rec)) {
            im.AddRow(rec);
            im.Progress(size_t(double(rec.line) / double(lines) * 50));
        }
        if (!r.failed && im.InsertAll() && tx.Commit() != kdx::db::kOk) {
            r.failed = true;
            r.error = "commit failed: " + db.connection().LastError();
        }
    }
    if (r.failed) {
        tx.Rollback();
        r.inserted = r.replaced = 0;
        DbLog("personnel import rolled back: " + r.error);
    }
    for (const auto& f : r.refused) DbLog("personnel import: line " + std::to_string(f.line) + " refused: " + f.reason);
    ReportProgress(100, &r);
    return r;
}

// ---- start and worker ------------------------------------------------------------

void PersonelImportWorker(CAdoDatabase* db) {
    db->busy.store(1);
    RunPersonelImport(*db, db->workerData, db->recover == 1);
    db->workerData.clear();
    db->busy.store(0);
}

bool StartPersonelImport(const std::string& csv, bool recover, CAdoDatabase& db) {
    if (db.busy.load()) return false;
    if (db.workerThread) {
        if (db.workerThread->joinable()) db.workerThread->join();
        db.workerThread.reset();
    }
    db.workerData = csv;
    db.recover = recover ? 1 : 0;
    db.busy.exchange(1);
    try {
        db.workerThread = std::make_unique<std::thread>(PersonelImportWorker, &db);
    } catch (const std::system_error&) {
        db.busy.store(0);
        DbLog("personnel import: worker thread could not be started");
        return false;
    }
    return true;
}
