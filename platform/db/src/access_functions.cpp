// Access functions as SQLite functions.
//
// Sections: helpers / text functions / date functions / Format / registration.
#include "platform/db/src/access_functions.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/db/value.h"

namespace kdx::db {
namespace {

// ---- helpers -------------------------------------------------------------------

std::string ArgText(sqlite3_value* v) {
    // The text call comes before the byte count, since it may convert the value and the count must
    // describe the converted text. A null value has no text and gives an empty string, so callers
    // that must tell the two apart check the type first.
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : std::string();
}

void ResultText(sqlite3_context* ctx, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before this returns. That is needed because s
    // is often a temporary that dies with the calling statement.
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Byte offset of the n-th (0-based) UTF-8 character, or s.size().
size_t Utf8Offset(const std::string& s, int64_t n) {
    size_t i = 0;
    while (i < s.size() && n > 0) {
        // One step passes the lead byte, then the loop below passes its continuation bytes
        // (10xxxxxx), so the offset never lands inside a character. When n runs past the end the
        // result is s.size().
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --n;
    }
    return i;
}

// Counts the bytes that start a character: "é" is the two bytes C3 A9, and only C3 is counted.
int64_t Utf8Length(const std::string& s) {
    int64_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A date argument: ISO text or an OLE date number. false for null/garbage.
bool ArgDate(sqlite3_value* v, double* ole) {
    // Numbers are taken as OLE dates without a range check; text must parse as ISO. Null and blob
    // values give false, and the caller must not use *ole then.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: *ole = sqlite3_value_double(v); return true;
    case SQLITE_TEXT: return OleDateFromIso(ArgText(v), ole);
    default: return false;
    }
}

double LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The reentrant form fills our own struct, so connections on several threads do not share the
    // C library's static buffer.
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, while DateParts holds the calendar numbers.
    DateParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    double ole = 0;
    OleDateFromParts(p, &ole);
    return ole;
}

// ---- text functions --------------------------------------------------------------

// StrComp(a, b [, mode]): -1, 0 or 1; mode 0 compares bytes (exact), mode 1
// ignores the case of ASCII letters. Null when either side is null.
void StrComp(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string a = ArgText(argv[0]), b = ArgText(argv[1]);
    const int mode = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    int r;
    if (mode == 0) {
        r = a.compare(b);
    } else {
        r = 0;
        // Stops at the first differing pair, leaving the difference of the lowered bytes in r. The
        // casts matter: std::tolower is undefined for a negative char, which UTF-8 bytes can be.
        for (size_t i = 0; i < a.size() && i < b.size() && r == 0; ++i)
            r = std::tolower(static_cast<unsigned char>(a[i])) - std::tolower(static_cast<unsigned char>(b[i]));
        // With no difference in the common part the shorter text sorts first: "ab" against "ABC"
        // gives -1.
        if (r == 0) r = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    // Both branches leave a number of any size, so only its sign is reported: "a" against "c"
    // differs by -2 and returns -1.
    sqlite3_result_int(ctx, r < 0 ? -1 : (r > 0 ? 1 : 0));
}

void IIf(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A null condition counts as false. Text is read as a number, so '2' is true and 'abc', which
    // reads as 0, is false.
    const bool cond = sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_double(argv[0]) != 0;
    sqlite3_result_value(ctx, cond ? argv[1] : argv[2]);
}

// Passes a non-null value through with its type unchanged. For null it gives the second argument,
// or the integer 0 when there is none.
void Nz(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_int(ctx, 0);
}

void Len(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Counts characters, not bytes. A number is measured by its text form, so Len(123) is 3.
    sqlite3_result_int64(ctx, Utf8Length(ArgText(argv[0])));
}

// Mid(text, start [, length]): start counts from 1.
void Mid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string s = ArgText(argv[0]);
    const int64_t start = sqlite3_value_int64(argv[1]);
    // A null start reads as 0 and so fails here as well. The error fails the whole statement
    // rather than giving null.
    if (start < 1 || (argc > 2 && sqlite3_value_int64(argv[2]) < 0)) {
        sqlite3_result_error(ctx, "Mid: invalid argument", -1);
        return;
    }
    // A start past the end gives s.size(), and with it an empty result instead of an error.
    const size_t from = Utf8Offset(s, start - 1);
    size_t to = s.size();
    // The length is counted in characters from the start position. Mid("héllo", 2, 3) has from =
    // 1; three characters of "éllo" take 4 bytes, so to = 5 and the result is "éll".
    if (argc > 2) to = from + Utf8Offset(s.substr(from), sqlite3_value_int64(argv[2]));
    ResultText(ctx, s.substr(from, to - from));
}

// Shared body of UCase and LCase. It works byte by byte and never changes the length of the text.
void ChangeCase(sqlite3_context* ctx, sqlite3_value** argv, bool upper) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string s = ArgText(argv[0]);
    for (char& c : s)
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    ResultText(ctx, s);
}
void UCase(sqlite3_context* ctx, int, sqlite3_value** argv) { ChangeCase(ctx, argv, true); }
void LCase(sqlite3_context* ctx, int, sqlite3_value** argv) { ChangeCase(ctx, argv, false); }

// ---- date functions ------------------------------------------------------------------

void Now(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, IsoFromOleDate(LocalNow())); }
// The day fraction of an OLE date is the time, so floor leaves midnight of the current local day.
void Date(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, IsoFromOleDate(std::floor(LocalNow()))); }

// DateDiff(interval, d1, d2): whole intervals from d1 to d2 ("yyyy", "q",
// "m", "d", "y", "ww", "w", "h", "n", "s"), counted the Access way: by
// boundaries crossed, not by elapsed time.
void DateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
    double a, b;
    // Dates are checked before the interval, so an unreadable or null date gives null even with an
    // unknown interval.
    if (!ArgDate(argv[1], &a) || !ArgDate(argv[2], &b)) return sqlite3_result_null(ctx);
    std::string iv = ArgText(argv[0]);
    for (char& c : iv) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    DateParts pa, pb;
    PartsFromOleDate(a, &pa);
    PartsFromOleDate(b, &pb);
    // The small addend keeps a whole day that floating-point arithmetic left just under its number
    // from counting as the day before.
    auto dayNo = [](double d) { return static_cast<int64_t>(std::floor(d + 1e-9)); };
    // Rounding to whole seconds comes before the divisions for hours and minutes; otherwise
    // 10:00:00 stored a hair low would fall into hour 9.
    auto secNo = [](double d) { return static_cast<int64_t>(std::llround(d * 86400.0)); };
    int64_t r;
    // Examples of the branches: November 2023 to February 2024 in quarters is (8096 + 0) - (8092 +
    // 3) = 1. For "ww", day 7 gives 13 / 7 = 1 and day 8 gives 14 / 7 = 2, so Saturday to Sunday
    // counts 1. "w" counts full spans of seven days instead: 13 days give 1. The result is
    // negative when d2 lies before d1.
    if (iv == "yyyy")
        r = pb.year - pa.year;
    else if (iv == "q")
        r = (pb.year * 4 + (pb.month - 1) / 3) - (pa.year * 4 + (pa.month - 1) / 3);
    else if (iv == "m")
        r = (pb.year * 12 + pb.month) - (pa.year * 12 + pa.month);
    else if (iv == "d" || iv == "y")
        r = dayNo(b) - dayNo(a);
    else if (iv == "w")
        r = (dayNo(b) - dayNo(a)) / 7;
    else if (iv == "ww")
        r = (dayNo(b) + 6) / 7 - (dayNo(a) + 6) / 7;  // Sundays crossed (day 1 is a Sunday)
    else if (iv == "h")
        r = secNo(b) / 3600 - secNo(a) / 3600;
    else if (iv == "n")
        r = secNo(b) / 60 - secNo(a) / 60;
    else if (iv == "s")
        r = secNo(b) - secNo(a);
    else {
        sqlite3_result_error(ctx, "DateDiff: unknown interval", -1);
        return;
    }
    sqlite3_result_int64(ctx, r);
}

// ---- Format ------------------------------------------------------------------------------

// Format(value, pattern): dates with the date tokens yyyy yy mm m dd d hh h
// nn n ss s (mm right after an hour is minutes, as in Access); numbers with
// a pattern of 0 and # digits and an optional decimal point. Without a
// pattern: the value as text.
std::string FormatDate(double ole, const std::string& f) {
    DateParts p;
    PartsFromOleDate(ole, &p);
    std::string out;
    // Separators do not touch this flag, so in "hh:mm" it is still set when the m run is reached.
    bool lastWasHour = false;
    char buf[16];
    for (size_t i = 0; i < f.size();) {
        auto run = [&](char c) {
            // Measures how many times the letter repeats from position i, in either case.
            size_t n = 0;
            while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
            return n;
        };
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        size_t n = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's') ? run(c) : 0;
        if (n == 0) {
            // Anything that is not a token letter is copied as it stands.
            out += f[i++];
            continue;
        }
        // One letter prints without padding, two or more pad to two digits: "m/d/yyyy" for 5 March
        // 2024 gives 3/5/2024, "mm/dd" gives 03/05.
        int value = 0, width = n >= 2 ? 2 : 1;
        switch (c) {
        case 'y':
            value = n >= 4 ? p.year : p.year % 100;
            width = n >= 4 ? 4 : 2;
            break;
        case 'm': value = lastWasHour ? p.minute : p.month; break;
        case 'd': value = p.day; break;
        case 'h': value = p.hour; break;
        case 'n': value = p.minute; break;
        case 's': value = p.second; break;
        }
        // Set anew at each token, so minutes are meant just once after an hour: in "hh:mm dd/mm"
        // the second mm is the month.
        lastWasHour = c == 'h';
        std::snprintf(buf, sizeof buf, "%0*d", width, value);
        out += buf;
        i += n;
    }
    return out;
}

std::string FormatNumber(double v, const std::string& f) {
    const size_t dot = f.find('.');
    int decimals = 0, minInt = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (dot != std::string::npos && i > dot) {
            if (f[i] == '0' || f[i] == '#') ++decimals;
        } else if (f[i] == '0') {
            ++minInt;
        }
    }
    char buf[64];
    // The width covers the integer zeros, the point with its decimals and a minus sign, since
    // printf counts them all. "0.00" with 3.5 has width 1 + 3 and gives 3.50; "000" with -7 has
    // width 3 + 1 and gives -007.
    std::snprintf(buf, sizeof buf, "%0*.*f", minInt + (decimals ? decimals + 1 : 0) + (v < 0 ? 1 : 0), decimals, v);
    return buf;
}

void Format(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string f = argc > 1 ? ArgText(argv[1]) : std::string();
    const int type = sqlite3_value_type(argv[0]);
    // The pattern decides how a number is read: with other characters in it the number is an OLE
    // date, so Format(1.5, "hh:nn") gives 12:00.
    const bool numericPattern = !f.empty() && f.find_first_not_of("0#.,") == std::string::npos;
    double ole;
    if (f.empty()) {
        ResultText(ctx, ArgText(argv[0]));
    } else if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && numericPattern) {
        ResultText(ctx, FormatNumber(sqlite3_value_double(argv[0]), f));
    } else if (ArgDate(argv[0], &ole)) {
        ResultText(ctx, FormatDate(ole, f));
    } else {
        // A value that is neither a number nor a readable date ignores the pattern.
        ResultText(ctx, ArgText(argv[0]));
    }
}

// ---- registration -------------------------------------------------------------------------

struct Fn {
    const char* name;
    // Exact argument count. A function with an optional argument has one entry per count, and
    // SQLite itself refuses other counts.
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    // Lets SQLite reuse a result for equal arguments; it must stay false for whatever reads the
    // clock.
    bool deterministic;
};

const Fn kFunctions[] = {
    {"StrComp", 2, StrComp, true},
    {"StrComp", 3, StrComp, true},
    {"IIf", 3, IIf, true},
    {"Nz", 1, Nz, true},
    {"Nz", 2, Nz, true},
    {"Len", 1, Len, true},
    {"Mid", 2, Mid, true},
    {"Mid", 3, Mid, true},
    {"UCase", 1, UCase, true},
    {"LCase", 1, LCase, true},
    {"Now", 0, Now, false},
    {"Date", 0, Date, false},
    {"DateDiff", 3, DateDiff, true},
    {"Format", 1, Format, true},
    {"Format", 2, Format, true},
};

}  // namespace

// Returns SQLite's own result code, not one of the store's Result values.
int RegisterAccessFunctions(sqlite3* db) {
    for (const Fn& f : kFunctions) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        const int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
        // Stops at the first failure; functions registered before it stay on the connection.
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace kdx::db
