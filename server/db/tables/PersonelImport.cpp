// Sections: field rules / progress / import state / layouts / the run / start and worker.
#include "server/db/tables/PersonelImport.h"

#include <algorithm>
#include <bit>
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

// Reads the number between the first "(" and the last ")", the form in which the fixed layout
// writes choices: "Name(3)" gives 3. Without "(" the text is read from its start, and without a
// ")" after the opening bracket it is read to its end, so a plain "3" also gives 3.
int64_t ParseBracketNumber(std::string_view t) {
    size_t open = t.find('(');
    size_t close = t.rfind(')');
    size_t b = open == std::string_view::npos ? 0 : open + 1;
    size_t e = close == std::string_view::npos || close < b ? t.size() : close;
    return ReadInt64(t.substr(b, e - b));
}

namespace {
// Four dot-separated numbers of one to three digits, each at most 255. Read
// in place: this runs for every row of an import.
bool DottedQuad(std::string_view s, int out[4]) {
    // at moves through the text once; each part takes up digits until something else appears, and
    // the next part insists on a dot there.
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= s.size() || s[at] != '.') return false;
            ++at;
        }
        int value = 0;
        size_t digits = 0;
        // Digits beyond the third are counted but not added, so a long run cannot overflow value
        // and is still refused by the digits test.
        for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++digits)
            if (digits < 3) value = value * 10 + (s[at] - '0');
        if (digits == 0 || digits > 3 || value > 255) return false;
        out[i] = value;
    }
    // Anything left after the fourth number, such as a fifth part or a blank, makes the text no
    // address.
    return at == s.size();
}

// "%02x%02x%02x%02x:%x" of the four numbers and the port.
std::string HexAddress(const int q[4], unsigned port) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Eight digits, the colon and at most four port digits take 13 characters. The room suffices
    // because callers pass no port above 65535.
    char buf[16];
    size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        buf[n++] = kHex[(q[i] >> 4) & 0xF];
        buf[n++] = kHex[q[i] & 0xF];
    }
    buf[n++] = ':';
    // Finds the highest hex digit of the port that is not zero, so that no leading zeros are
    // written. For 5060 (0x13c4) shift stops at 12 and four digits follow; for port 0 it runs down
    // to 0 and a single "0" is written.
    int shift = 28;
    while (shift > 0 && (port >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) buf[n++] = kHex[(port >> shift) & 0xF];
    return std::string(buf, n);
}
}  // namespace

std::string RewriteSipNumber(const std::string& f) {
    size_t colon = f.find(':');
    int q[4] = {0, 0, 0, 0};
    if (colon != std::string::npos) {
        std::string_view host(f.data(), colon), port(f.data() + colon + 1, f.size() - colon - 1);
        // DottedQuad may have filled some of q before it failed, so all four numbers are cleared.
        // An empty or unreadable host thus becomes 00000000: ":5080" gives "00000000:13d8".
        if (host.empty() || !DottedQuad(host, q)) q[0] = q[1] = q[2] = q[3] = 0;
        unsigned p = 5060;
        if (!port.empty()) {
            // An empty port keeps 5060, while one that is present but not a number up to 65535
            // becomes 0. The limit of five digits comes before the conversion.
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
// Guards g_sink, which is set by one thread and read by the thread running an import.
std::mutex g_sinkMutex;
ImportProgressSink g_sink;

// The sink is copied under the lock and called after it is released, so a slow sink blocks nobody
// and may itself call SetImportProgressSink. It follows that a replaced sink can still be running,
// or be called once more, shortly after the replacement.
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
// The fixed layout has exactly this many columns, read by position in FillFixed; a named header
// needs at least as many.
constexpr int kFixedColumns = 14;
constexpr int kMaxUserIdTries = 102;
// The field codes of texts and dates, which are never read as numbers.
constexpr uint32_t kNotNumbers =
    1u << 1 | 1u << 2 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 10 | 1u << 11 | 1u << 13 | 1u << 15 | 1u << 22;

// "%08d%06d": up to 8 digits of date, then up to 6 of time.
void ReadDateTime(std::string_view s, uint32_t* date, uint32_t* time) {
    // Reads two runs of digits that follow each other directly: "20240131235959" gives date
    // 20240131 and time 235959.
    s = Trim(s);
    size_t i = 0;
    uint32_t d = 0, t = 0;
    for (size_t n = 0; n < 8 && i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++n, ++i)
        d = d * 10 + uint32_t(s[i] - '0');
    // Without a leading digit neither output is touched, so an empty cell leaves the zeros of a
    // fresh record.
    if (i == 0) return;
    *date = d;
    size_t j = i;
    for (size_t n = 0; n < 6 && j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])); ++n, ++j)
        t = t * 10 + uint32_t(s[j] - '0');
    // A date on its own leaves the time as it was.
    if (j > i) *time = t;
}

// ---- import state ------------------------------------------------------------------

// Where an index key points: a stored person or an accepted row.
struct Ref {
    // Chooses what index counts: true for stored_ and storedGone_, false for rows_ and packed_.
    bool stored;
    size_t index;
};

// A row that passed all checks. A later row may still replace it in recover mode; it is then
// marked removed, not erased, because every Ref to the rows behind it is a position.
struct Row {
    size_t line;
    bool removed = false;
};

// The accepted persons until they are inserted. A person record is 960
// bytes, mostly the empty tails of its text arrays; kept whole, a large file
// would take ten times the memory, and fresh memory costs a page fault per
// page. Each record is kept as its 8-byte words that are not zero, after a
// mask of which words those are: a whole word at a time keeps the packing
// cheap (a scan byte by byte for runs of zeros took a tenth of the import).
class PackedPersons {
public:
    void Reserve(size_t persons) {
        offsets_.reserve(persons);
        // An estimate of 24 words (192 bytes) per person, mask included; a fuller record only
        // makes the vector grow.
        words_.reserve(persons * 24);
    }
    void Add(const PERSONEL_UNIT& p) {
        uint64_t words[kWords];
        std::memcpy(words, &p, sizeof p);
        // Packed on the stack first: only the words kept touch the store.
        uint64_t packed[kMaskWords + kWords] = {};
        uint64_t* out = packed + kMaskWords;
        // Every word is written at out, but out advances only past words that are not zero, so the
        // next word overwrites a zero one. This avoids a branch per word. Since out moves at most
        // one place per step, it stays within packed.
        for (size_t i = 0; i < kWords; ++i) {
            *out = words[i];
            const bool kept = words[i] != 0;
            packed[i / 64] |= uint64_t(kept) << (i % 64);
            out += kept;
        }
        // The offset has to be taken before the insert, while the size of words_ is still the
        // start of this record.
        offsets_.push_back(words_.size());
        words_.insert(words_.end(), packed, out);
    }
    // The i-th record, whole.
    void Get(size_t index, PERSONEL_UNIT& p) const {
        // Words missing from the mask were zero, so clearing the record first restores them.
        std::memset(&p, 0, sizeof p);
        auto* bytes = reinterpret_cast<unsigned char*>(&p);
        const uint64_t* at = words_.data() + offsets_[index];
        const uint64_t* value = at + kMaskWords;
        // Goes through the set bits from the lowest up, the order in which Add stored the words;
        // bits & (bits - 1) clears the bit just used. Bit 3 of mask word 1 is word 67 of the
        // record, which starts at byte 536.
        for (size_t m = 0; m < kMaskWords; ++m)
            for (uint64_t bits = at[m]; bits; bits &= bits - 1)
                std::memcpy(bytes + (m * 64 + size_t(std::countr_zero(bits))) * sizeof(uint64_t), value++,
                            sizeof(uint64_t));
    }
    size_t size() const { return offsets_.size(); }

private:
    // Add copies the record as whole words, which is exact only if its size is a multiple of
    // eight; the assertion below holds that. 960 bytes make 120 words and two mask words.
    static constexpr size_t kWords = sizeof(PERSONEL_UNIT) / sizeof(uint64_t);
    static constexpr size_t kMaskWords = (kWords + 63) / 64;
    static_assert(sizeof(PERSONEL_UNIT) % sizeof(uint64_t) == 0);

    std::vector<uint64_t> words_;
    std::vector<size_t> offsets_;  // start of each record in words_
};

// Keys of the indexes, looked up by the views of a record's fields.
struct KeyHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<>, this lets find take a string_view without
    // building a std::string for each look-up.
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
template <class T>
using KeyMap = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;

// One import from the stored table to the inserted rows. Load must come first, then Header, then
// AddRow for each record, and InsertAll last. AddRow only checks and collects; the table changes
// earlier only through the deletes of recover mode, so the caller has to hold a transaction around
// it all.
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
    // Both layouts fill a zeroed record and return false with a reason in why when a text does not
    // fit its field.
    bool FillNamed(const CsvRecord& rec, PERSONEL_UNIT& p, std::string* why);
    bool FillFixed(const CsvRecord& rec, PERSONEL_UNIT& p, std::string* why);
    // The claims enter the row's keys for it (pending: the row it will be)
    // as they check them, so that each key is looked up once.
    bool GenerateUserId(PERSONEL_UNIT& p, Ref pending);
    bool ClaimUserId(PERSONEL_UNIT& p, Ref pending, size_t line, std::string* why);
    bool ClaimCard(PERSONEL_UNIT& p, Ref pending, size_t line, std::string* why);
    // Recover mode: drops what holds key in the index (and every stored person
    // or accepted row with it), so that the row of line takes its place.
    bool Replace(KeyMap<Ref>& index, std::string_view key, bool byCard, size_t line);
    void Unindex(const PERSONEL_UNIT& p, Ref ref);
    // Returns a copy because an accepted row exists only in packed form; stored persons are copied
    // as well so that callers can treat both alike.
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
    // The value of door1Allowed, kept until door2Allowed is reached, where the two together make
    // fdDoorRight.
    int door1_ = 0;
    std::vector<PERSONEL_UNIT> stored_;
    // Parallel to stored_: true once recover mode has deleted that person.
    std::vector<bool> storedGone_;
    // For each key the one person or row that holds it at present. Empty card numbers are never
    // entered, so any number of persons may have no card.
    KeyMap<Ref> cards_, users_;
    std::vector<Row> rows_;
    PackedPersons packed_;  // the person of each row
    // Everything that carries a key, for the replacements of recover mode.
    using Holders = KeyMap<std::vector<Ref>>;
    // Filled in recover mode only. Unlike cards_ and users_, these keep every holder of a key,
    // because the stored table may already contain duplicates and a replacement has to remove them
    // all.
    Holders cardHolders_, userHolders_;
    size_t lastProgress_ = 0;
    uint32_t highest_ = 0;
};

void Import::Progress(size_t value) {
    // Passes on only multiples of ten from 10 to 90, each once and in rising order; a value such
    // as 37 is dropped, not rounded. The 100 is left to RunPersonelImport, which sends it together
    // with the result.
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
            // With duplicate card numbers in the table, emplace keeps the first person as the
            // index entry; the others are known only to cardHolders_.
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
        // Stays -1 for a name not in kColumns, so that FillNamed passes over the column. Names
        // must match exactly, apart from what Trim takes off.
        int code = -1;
        for (int c = 0; c < kColumnCount; ++c)
            if (Trim(h) == kColumns[c]) code = c;
        codes_.push_back(code);
    }
}

// Takes a person or row that is going away out of both indexes. This also frees its other key: if
// a row replaces someone by user id, that person's card number becomes available as well.
void Import::Unindex(const PERSONEL_UNIT& p, Ref ref) {
    auto live = [&](Ref r) { return r.stored ? !storedGone_[r.index] : !rows_[r.index].removed; };
    auto drop = [&](KeyMap<Ref>& idx, Holders& holders, std::string_view key) {
        auto it = idx.find(key);
        // The key may by now belong to someone else, whose entry must stay.
        if (it == idx.end() || it->second.stored != ref.stored || it->second.index != ref.index) return;
        idx.erase(it);
        // Another holder of the same key, if one is left, takes the place.
        auto h = holders.find(key);
        if (h == holders.end()) return;
        for (Ref other : h->second)
            if (live(other) && !(other.stored == ref.stored && other.index == ref.index)) {
                idx.emplace(std::string(key), other);
                break;
            }
    };
    drop(cards_, cardHolders_, FieldView(p.CardNum));
    drop(users_, userHolders_, FieldView(p.fdUserName));
}

bool Import::Replace(KeyMap<Ref>& index, std::string_view key, bool byCard, size_t line) {
    auto& holders = byCard ? cardHolders_ : userHolders_;
    auto found = holders.find(key);
    if (found != holders.end()) {
        // Each holder is marked as gone before Unindex runs, which then passes the key on to the
        // next live holder until none is left. Unindex only reads the holder lists, so the loop
        // may go on over this one.
        for (Ref ref : found->second) {
            if (ref.stored) {
                // Already deleted through its other key; a second delete would count it twice in
                // replaced.
                if (storedGone_[ref.index]) continue;
                if (!DbExecute(db_, "DELETE FROM [tbPersonel] WHERE [ID] = ?", {FieldValue(stored_[ref.index].ID)}))
                    return false;
                storedGone_[ref.index] = true;
                ++r_.replaced;
            } else {
                Row& row = rows_[ref.index];
                if (row.removed) continue;
                row.removed = true;
                // A replaced row of the file is listed with the refused ones, under its own line
                // number.
                r_.refused.push_back({row.line, "replaced by line " + std::to_string(line)});
            }
            Unindex(At(ref), ref);
        }
        holders.erase(found);
    }
    // The caller enters the new row with emplace, which would leave an existing entry in place, so
    // none may remain under the key.
    if (auto it = index.find(key); it != index.end()) index.erase(it);
    return true;
}

bool Import::GenerateUserId(PERSONEL_UNIT& p, Ref pending) {
    for (int i = 0; i < kMaxUserIdTries; ++i) {
        std::string id = kdx::crypto::RandomText(10);
        // try_emplace checks and claims the id in one step. An id in use is never taken over, not
        // even in recover mode; the loop draws another one, up to 102 times in all.
        if (id.empty() || !users_.try_emplace(id, pending).second) continue;
        FitField(p.fdUserName, id);
        return true;
    }
    return false;
}

bool Import::ClaimUserId(PERSONEL_UNIT& p, Ref pending, size_t line, std::string* why) {
    const std::string_view user = FieldView(p.fdUserName);
    // A row without a user id is given one. This is the case for every row of the fixed layout,
    // which has no column for it.
    if (user.empty()) {
        if (GenerateUserId(p, pending)) return true;
        *why = "no free user id";
        return false;
    }
    // The usual case: the key was free and now points to the row about to be added.
    if (users_.try_emplace(std::string(user), pending).second) return true;
    if (!recover_) {
        *why = "user id already present: " + std::string(user);
        return false;
    }
    if (!Replace(users_, user, false, line)) {
        // A failed delete ends the whole import, unlike the refusals above, which cost only this
        // row.
        r_.failed = true;
        r_.error = "delete failed: " + db_.connection().LastError();
        return false;
    }
    users_.emplace(std::string(user), pending);
    return true;
}

bool Import::ClaimCard(PERSONEL_UNIT& p, Ref pending, size_t line, std::string* why) {
    const std::string_view card = FieldView(p.CardNum);
    // A person without a card is accepted and claims nothing.
    if (card.empty() || cards_.try_emplace(std::string(card), pending).second) return true;
    if (!recover_) {
        *why = "card number already present: " + std::string(card);
        return false;
    }
    if (!Replace(cards_, card, true, line)) {
        r_.failed = true;
        r_.error = "delete failed: " + db_.connection().LastError();
        return false;
    }
    cards_.emplace(std::string(card), pending);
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
        const int code = codes_[i];
        // Texts and dates are not converted, and neither are ignored columns. The test code >= 0
        // must come first, as a shift by -1 is undefined.
        const int64_t n = code >= 0 && !(kNotNumbers >> code & 1) ? ReadInt64(f) : 0;
        switch (code) {
        // Only the low byte counts, here and in the other uint8_t conversions: 256 reads as 0.
        case 0: p.CardEnable = uint8_t(n) ? 1 : 0; break;
        case 1: FIT(fdUserName, f, "UserId"); break;
        case 2: FIT(PersonName, f, "Username"); break;
        // 0 and 1 are kept and everything else becomes 255, so a cell with 2 is stored as 255.
        case 3: p.CardType = uint8_t(n) <= 1 ? uint8_t(n) : 255; break;
        case 4: FIT(AuthNum, f, "ID_Number"); break;
        case 5: FIT(CardNum, f, "Card_Number"); break;
        case 6: FIT(CardPassword, f, "Private_PIN"); break;
        // Held to the range 0 to 2, with negative numbers as 0.
        case 7: door1_ = n < 0 ? 0 : int(std::min<int64_t>(n, 2)); break;
        case 8: {
            const int d2 = n < 0 ? 0 : int(std::min<int64_t>(n, 2));
            // The pairs (first door, second door) map as 1,0 to 0; 0,1 to 1; 1,1 to 2; and 0,0 to
            // 3.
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
            // The four app columns each set one bit of fdAppDoorCtrl, so their order does not
            // matter: appButton and appBle together give 1 + 4 = 5. A zero clears nothing, which
            // relies on the record starting zeroed.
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
    // A record shorter than the layout reads as empty from there on. The static string is needed
    // because the lambda returns a reference.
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
    // Numbers that sscanf does not reach keep their 0. "2024/1/31-2025/12/31" gives 20240131 and
    // 20251231, as (2024 * 100 + 1) * 100 + 31 is 20240131.
    std::sscanf(field(8).c_str(), "%d/%d/%d-%d/%d/%d", &y1, &m1, &d1, &y2, &m2, &d2);
    p.CardStartValidDate = uint32_t((y1 * 100 + m1) * 100 + d1);
    p.CardEndValidDate = uint32_t((y2 * 100 + m2) * 100 + d2);
    // The layout carries no times, so the last day is valid to its final second.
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
    // Clears the unused ends of the text arrays and any padding too; PackedPersons saves room only
    // on words that are zero.
    std::memset(&p, 0, sizeof p);
    bool ok = rec.error.empty();
    if (!ok) why = "malformed CSV: " + rec.error;
    // The record is filled completely before any key is claimed, so a row refused for a text that
    // is too long cannot have replaced anyone.
    if (ok) ok = named_ ? FillNamed(rec, p, &why) : FillFixed(rec, p, &why);
    // The position the row will have if accepted. The claims already store it, so nothing may be
    // added to rows_ until the push below.
    const Ref ref{false, rows_.size()};
    if (ok) ok = ClaimUserId(p, ref, rec.line, &why);
    if (ok && !ClaimCard(p, ref, rec.line, &why)) {
        ok = false;
        // Refused after all: the user id claimed for the row is free again.
        auto it = users_.find(FieldView(p.fdUserName));
        if (it != users_.end() && !it->second.stored && it->second.index == ref.index) users_.erase(it);
    }
    if (r_.failed) return;
    if (!ok) {
        r_.refused.push_back({rec.line, why});
        return;
    }
    // rows_ and packed_ grow together; the same index must mean the same person in both.
    rows_.push_back(Row{rec.line});
    packed_.Add(p);
    if (recover_) {
        // Entered only now that the row is accepted, so the holder lists never name a refused row.
        // The user id needs no test for empty, since ClaimUserId has made sure there is one.
        if (p.CardNum[0]) cardHolders_[FieldText(p.CardNum)].push_back(ref);
        userHolders_[FieldText(p.fdUserName)].push_back(ref);
    }
}

bool Import::InsertAll() {
    uint32_t next = highest_;
    size_t accepted = 0;
    // Counted beforehand as the basis of the progress. The division below is reached only for a
    // row that is not removed, so accepted is at least 1 there.
    for (const Row& row : rows_) accepted += row.removed ? 0 : 1;
    size_t k = 0;
    PERSONEL_UNIT p;
    PersonelInserter inserter(db_);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if (row.removed) continue;
        // Inserting covers the second half of the scale: with 200 accepted rows, the row at k = 40
        // gives 60.
        Progress(size_t(double(k) / double(accepted) * 50 + 50));
        packed_.Get(i, p);
        // Ids follow on from the highest one found by Load, in file order and without gaps for
        // removed rows.
        p.ID = ++next;
        if (!inserter.Insert(p)) {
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
    // The first record decides the layout: one known column name anywhere in it makes it a named
    // header. Without any, it must have exactly 14 columns to be taken as the fixed layout, and
    // its own contents are not used further.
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

    // Opened before Load, so that reading the table, the replacements and the inserts belong to
    // one unit.
    kdx::db::Transaction tx(db.connection());
    Import im(db, recover, r);
    // Load runs only if the transaction was opened.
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
            // Reading the file covers the first half of the scale, 0 to 50.
            im.Progress(size_t(double(rec.line) / double(lines) * 50));
        }
        if (!r.failed && im.InsertAll() && tx.Commit() != kdx::db::kOk) {
            r.failed = true;
            r.error = "commit failed: " + db.connection().LastError();
        }
    }
    if (r.failed) {
        tx.Rollback();
        // After a rollback nothing was inserted or replaced, so the counts must not show the work
        // that was undone. The refused rows stay in the result and are still logged below.
        r.inserted = r.replaced = 0;
        DbLog("personnel import rolled back: " + r.error);
    }
    for (const auto& f : r.refused) DbLog("personnel import: line " + std::to_string(f.line) + " refused: " + f.reason);
    // Sent after a failure too, so a listener can count on a final 100. The result is local to
    // this call; a sink that needs it later has to copy it.
    ReportProgress(100, &r);
    return r;
}

// ---- start and worker ------------------------------------------------------------

void PersonelImportWorker(CAdoDatabase* db) {
    db->busy.store(1);
    RunPersonelImport(*db, db->workerData, db->recover == 1);
    // Cleared before busy falls to 0; after that a new start may already be writing workerData.
    db->workerData.clear();
    db->busy.store(0);
}

bool StartPersonelImport(const std::string& csv, bool recover, CAdoDatabase& db) {
    // One import at a time for each database object; a second request is turned away, not queued.
    if (db.busy.load()) return false;
    if (db.workerThread) {
        // An earlier worker has finished its run but still has to be joined: destroying a joinable
        // std::thread ends the process. The wait is short, as clearing busy is the last thing the
        // worker does.
        if (db.workerThread->joinable()) db.workerThread->join();
        db.workerThread.reset();
    }
    // Text and mode must be in place before the thread exists, since the worker reads them without
    // a lock.
    db.workerData = csv;
    db.recover = recover ? 1 : 0;
    // Set here and not only in the worker, so that a call made before the new thread gets going is
    // already refused.
    db.busy.exchange(1);
    try {
        db.workerThread = std::make_unique<std::thread>(PersonelImportWorker, &db);
    } catch (const std::system_error&) {
        // No worker will run to clear the flag, and left at 1 it would block every later import.
        db.busy.store(0);
        DbLog("personnel import: worker thread could not be started");
        return false;
    }
    return true;
}
