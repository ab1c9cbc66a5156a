// The Access-dialect translator.
//
// Sections: tokens / date literals / column types / statement rewrites / entry point.
#include "platform/db/access_sql.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/db/result.h"
#include "platform/db/value.h"

namespace kdx::db {
namespace {

// ---- tokens -------------------------------------------------------------------

enum class Tok { kWord, kNumber, kString, kIdent, kSpace, kPunct };

// Rewrites edit the text in place. Clearing it removes the token from the output while its slot
// and kind remain, so indexes held by a rewrite stay valid.
struct Token {
    Tok kind;
    std::string text;  // as emitted
};

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name together as one word.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool ParseDateLiteral(std::string_view body, std::string* iso);

// Splits the text so that joining the token texts again gives SQL for SQLite. Quotes, dates and
// the & operator are converted here already; structural changes are left to Rewriter. error may be
// null.
int Tokenize(std::string_view sql, std::vector<Token>* out, std::string* error) {
    size_t i = 0;
    while (i < sql.size()) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            size_t j = i;
            while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
            // Blanks are kept as tokens so that the output has the spacing of the input.
            out->push_back({Tok::kSpace, std::string(sql.substr(i, j - i))});
            i = j;
        } else if (c == '\'' || c == '"') {
            // Access takes both quote marks for strings; SQLite only the single one.
            std::string text = "'";
            size_t j = i + 1;
            bool closed = false;
            while (j < sql.size()) {
                if (sql[j] == static_cast<char>(c)) {
                    // A doubled quote mark stands for one mark inside the string. "a""b" becomes
                    // 'a"b', while 'it''s' keeps its doubled mark.
                    if (j + 1 < sql.size() && sql[j + 1] == static_cast<char>(c)) {
                        text += c == '\'' ? "''" : "\"";
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                // Reached only inside a double-quoted string, where a single quote is plain text
                // but would end the SQLite literal: "it's" becomes 'it''s'.
                if (sql[j] == '\'')
                    text += "''";
                else
                    text += sql[j];
                ++j;
            }
            if (!closed) {
                if (error) *error = "unterminated string literal";
                return kError;
            }
            text += "'";
            out->push_back({Tok::kString, std::move(text)});
            i = j;
        } else if (c == '[' || c == '`') {
            const char close = c == '[' ? ']' : '`';
            const size_t j = sql.find(close, i + 1);
            if (j == std::string_view::npos) {
                if (error) *error = "unterminated name";
                return kError;
            }
            // The delimiters stay on, as SQLite accepts both forms. Being kIdent, a column called
            // [TOP] or [SELECT] is never mistaken for the keyword.
            out->push_back({Tok::kIdent, std::string(sql.substr(i, j + 1 - i))});
            i = j + 1;
        } else if (c == '#') {
            const size_t j = sql.find('#', i + 1);
            std::string iso;
            // The npos test must come first, because the length passed to substr is computed from
            // j.
            if (j == std::string_view::npos || !ParseDateLiteral(sql.substr(i + 1, j - i - 1), &iso)) {
                if (error) *error = "malformed date literal";
                return kError;
            }
            // The date goes on as an ordinary string literal: #3/5/2024# is 5 March 2024.
            out->push_back({Tok::kString, "'" + iso + "'"});
            i = j + 1;
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            // Letters are taken too, for forms such as 1e5. In 1e-5 the sign ends the token, but
            // the pieces are emitted side by side and join up again.
            size_t j = i;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '.')) ++j;
            out->push_back({Tok::kNumber, std::string(sql.substr(i, j - i))});
            i = j;
        } else if (IsWordStart(c)) {
            size_t j = i;
            while (j < sql.size() && IsWordChar(static_cast<unsigned char>(sql[j]))) ++j;
            out->push_back({Tok::kWord, std::string(sql.substr(i, j - i))});
            i = j;
        } else if (c == '&') {
            // Access joins text with &, which SQLite would read as a bitwise AND.
            out->push_back({Tok::kPunct, "||"});
            ++i;
        } else if ((c == '-' || c == '/') && i + 1 < sql.size() && sql[i + 1] == (c == '-' ? '-' : '*')) {
            // Access has no comments: "5--3" is 5 - (-3), and nothing may hide
            // the rest of a text from SQLite.
            out->push_back({Tok::kPunct, std::string(1, static_cast<char>(c)) + " "});
            // Only the first character is consumed, so the next round sees the second one afresh:
            // "5---3" becomes "5- - -3".
            ++i;
        } else {
            // Operators of two characters, such as <=, become two neighbouring tokens and meet
            // again in the output.
            out->push_back({Tok::kPunct, std::string(1, static_cast<char>(c))});
            ++i;
        }
    }
    return kOk;
}

// ---- date literals ----------------------------------------------------------------

bool ReadInt(std::string_view s, size_t* p, int* v) {
    size_t start = *p;
    long long n = 0;
    // At most six digits are read, so the value always fits an int. A seventh digit is left in
    // place, where callers expect a separator or the end and refuse it.
    while (*p < s.size() && std::isdigit(static_cast<unsigned char>(s[*p])) && *p - start < 6) {
        n = n * 10 + (s[*p] - '0');
        ++*p;
    }
    *v = static_cast<int>(n);
    // False when there was no digit at all; *v is 0 then.
    return *p > start;
}

void SkipBlanks(std::string_view s, size_t* p) {
    while (*p < s.size() && s[*p] == ' ') ++*p;
}

// Access reads date literals the US way: m/d/yyyy (or yyyy-mm-dd, yyyy/m/d),
// optionally followed by a time h:mm[:ss] [AM|PM]; a time alone lies on
// 1899-12-30.
bool ParseDateLiteral(std::string_view s, std::string* iso) {
    DateParts parts;
    size_t p = 0;
    SkipBlanks(s, &p);
    // The first number may turn out to be an hour. For "10:30" the 10 is read, no date separator
    // follows, and reading starts again from here.
    size_t save = p;
    int a = 0, b = 0, c = 0;
    bool haveDate = false;
    if (ReadInt(s, &p, &a) && p < s.size() && (s[p] == '/' || s[p] == '-')) {
        const char sep = s[p++];
        // p already stands behind the separator: "12/" has length 3 and is a month, "2024-" has
        // length 5 and is a year.
        const bool yearFirst = p - save > 3;
        // Both separators must be the same, so 2024-3/5 is refused.
        if (!ReadInt(s, &p, &b) || p >= s.size() || s[p] != sep) return false;
        ++p;
        if (!ReadInt(s, &p, &c)) return false;
        if (yearFirst) {
            parts.year = a, parts.month = b, parts.day = c;
        } else {
            // Dashes are accepted with the year in front only; 3-5-2024 is refused rather than
            // guessed at.
            if (sep != '/') return false;
            // Two-digit years turn at 30: 29 is 2029, 30 is 1930, 95 is 1995.
            parts.month = a, parts.day = b, parts.year = c < 30 ? 2000 + c : (c < 100 ? 1900 + c : c);
        }
        haveDate = true;
        SkipBlanks(s, &p);
    } else {
        p = save;
    }
    if (p < s.size()) {
        // Whatever follows the date must be a complete time; an hour without minutes makes the
        // whole literal malformed.
        if (!ReadInt(s, &p, &parts.hour) || p >= s.size() || s[p] != ':') return false;
        ++p;
        if (!ReadInt(s, &p, &parts.minute)) return false;
        if (p < s.size() && s[p] == ':') {
            ++p;
            if (!ReadInt(s, &p, &parts.second)) return false;
        }
        SkipBlanks(s, &p);
        if (p < s.size()) {
            const std::string ampm = Upper(s.substr(p));
            if (ampm != "AM" && ampm != "PM") return false;
            // With AM or PM the hour must be on the 12-hour clock, so 13:00 PM and 0:30 AM are
            // refused.
            if (parts.hour < 1 || parts.hour > 12) return false;
            // 12 AM is hour 0 and 12 PM stays 12: 12:15 AM is 0:15, 1:15 PM is 13:15.
            if (ampm == "AM" && parts.hour == 12) parts.hour = 0;
            if (ampm == "PM" && parts.hour != 12) parts.hour += 12;
            p = s.size();
        }
    } else if (!haveDate) {
        // Neither date nor time: an empty or blank literal.
        return false;
    }
    double ole;
    // Only the shape was checked so far; parts that do not form a date are left for this call to
    // refuse.
    if (!OleDateFromParts(parts, &ole)) return false;
    *iso = IsoFromOleDate(ole);
    return true;
}

// ---- column types ----------------------------------------------------------------

struct MappedType {
    std::string declared;  // the column's declared type in SQLite
    std::string extra;     // constraints that go with it
};

MappedType MapType(std::string_view word, std::string_view size) {
    const std::string w = Upper(word);
    // The size survives for the sized text types and for unknown words; the other mappings drop
    // it, so DECIMAL(10,2) becomes DOUBLE.
    const std::string sz = size.empty() ? std::string() : "(" + std::string(size) + ")";
    // Text columns get NOCASE so that comparisons and indexes on them ignore the case of ASCII
    // letters, as Access compares text.
    if (w == "TEXT" || w == "VARCHAR" || w == "CHAR" || w == "NVARCHAR" || w == "NCHAR" || w == "STRING" ||
        w == "CHARACTER" || w == "ALPHANUMERIC")
        return {"TEXT" + sz, "COLLATE NOCASE"};
    if (w == "MEMO" || w == "LONGTEXT" || w == "LONGCHAR" || w == "NOTE" || w == "NTEXT")
        return {"LONGTEXT", "COLLATE NOCASE"};
    if (w == "INTEGER" || w == "INT" || w == "LONG" || w == "INTEGER4") return {"INTEGER", ""};
    if (w == "SHORT" || w == "SMALLINT" || w == "INTEGER2") return {"SMALLINT", ""};
    if (w == "BYTE" || w == "TINYINT" || w == "INTEGER1") return {"TINYINT", ""};
    // SQLite allows AUTOINCREMENT on a column declared exactly INTEGER PRIMARY KEY, so the type
    // and the key must be emitted together.
    if (w == "COUNTER" || w == "AUTOINCREMENT" || w == "IDENTITY") return {"INTEGER", "PRIMARY KEY AUTOINCREMENT"};
    if (w == "DOUBLE" || w == "FLOAT" || w == "FLOAT8" || w == "NUMBER" || w == "NUMERIC" || w == "DECIMAL" ||
        w == "CURRENCY" || w == "MONEY")
        return {"DOUBLE", ""};
    if (w == "SINGLE" || w == "REAL" || w == "FLOAT4") return {"REAL", ""};
    // This name gives numeric affinity in SQLite; ISO text does not look like a number and is
    // therefore stored unchanged as text.
    if (w == "DATETIME" || w == "DATE" || w == "TIME" || w == "TIMESTAMP") return {"DATETIME", ""};
    if (w == "BIT" || w == "YESNO" || w == "LOGICAL" || w == "LOGICAL1" || w == "BOOLEAN") return {"BIT", ""};
    if (w == "BINARY" || w == "VARBINARY" || w == "LONGBINARY" || w == "OLEOBJECT" || w == "IMAGE" || w == "GENERAL")
        return {"BLOB", ""};
    // An unknown word passes through with its size and its original letter case.
    return {std::string(word) + sz, ""};
}

// ---- statement rewrites -------------------------------------------------------------

class Rewriter {
public:
    explicit Rewriter(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    // Index of the next non-space token at or after i (t_.size() at the end).
    size_t Next(size_t i) const {
        while (i < t_.size() && t_[i].kind == Tok::kSpace) ++i;
        // A cleared blank still has kind kSpace and is skipped as before.
        return i;
    }
    // upper must be given in capitals. Bracketed names never match, so they cannot trigger a
    // rewrite.
    bool IsWord(size_t i, const char* upper) const {
        return i < t_.size() && t_[i].kind == Tok::kWord && Upper(t_[i].text) == upper;
    }
    bool IsPunct(size_t i, char c) const {
        // The length test leaves out tokens that hold more than their character, such as "||" or
        // an inserted LIMIT, and those already cleared.
        return i < t_.size() && t_[i].kind == Tok::kPunct && t_[i].text.size() == 1 && t_[i].text[0] == c;
    }
    bool IsName(size_t i) const { return i < t_.size() && (t_[i].kind == Tok::kWord || t_[i].kind == Tok::kIdent); }
    static std::string Bare(const Token& t) {
        // The tokenizer guarantees one delimiter at each end of a kIdent, which is what this cuts
        // off.
        if (t.kind == Tok::kIdent) return t.text.substr(1, t.text.size() - 2);
        return t.text;
    }

    // Rewrites the type at i (a word, optionally "(n)" or "(p,s)") of a column
    // definition; returns the index after the type.
    size_t RewriteType(size_t i, MappedType* mapped) {
        // A column without a type: *mapped keeps its empty defaults, and the caller goes on from
        // the same index.
        if (!IsName(i)) return i;
        const std::string word = Bare(t_[i]);
        size_t end = i + 1;
        std::string size;
        size_t j = Next(end);
        if (IsPunct(j, '(')) {
            size_t k = j + 1;
            while (k < t_.size() && !IsPunct(k, ')')) size += t_[k++].text;
            // Without a closing ')' the size is dropped and the tokens after the word are left
            // alone.
            if (k < t_.size())
                end = k + 1;
            else
                size.clear();
        }
        *mapped = MapType(word, Upper(word) == "COUNTER" || Upper(word) == "AUTOINCREMENT" ? "" : size);
        std::string text = mapped->declared;
        if (!mapped->extra.empty()) text += " " + mapped->extra;
        // The whole new type goes into the word's token and the old size tokens are cleared:
        // TEXT(64) becomes "TEXT(64) COLLATE NOCASE" in one token. Text added this way is not seen
        // as separate words, so the search for PRIMARY in CreateTable cannot hit the key that was
        // just added.
        t_[i].text = text;
        for (size_t k = i + 1; k < end; ++k) t_[k].text.clear();
        return end;
    }

    // CREATE TABLE name ( coldef, coldef, ... )
    void CreateTable(size_t i) {
        i = Next(i);
        if (!IsName(i)) return;
        i = Next(i + 1);
        // Without a column list directly after the name the statement stays as it is.
        if (!IsPunct(i, '(')) return;
        size_t pos = i + 1;
        while (pos < t_.size()) {
            size_t col = Next(pos);
            // Table constraints (CONSTRAINT ..., PRIMARY KEY (...)) keep their form.
            const bool constraint =
                IsWord(col, "CONSTRAINT") || IsWord(col, "PRIMARY") || IsWord(col, "UNIQUE") || IsWord(col, "FOREIGN");
            // Made anew for each definition, so the key of a COUNTER column does not affect the
            // columns after it.
            MappedType mapped;
            size_t after = col;
            if (!constraint && IsName(col)) after = RewriteType(Next(col + 1), &mapped);
            // Walk to the ',' or ')' that ends this definition.
            int depth = 0;
            // Commas inside parentheses, as in PRIMARY KEY (a, b), belong to the definition; only
            // one at depth 0 ends it.
            size_t k = after;
            for (; k < t_.size(); ++k) {
                if (IsPunct(k, '('))
                    ++depth;
                else if (IsPunct(k, ')')) {
                    if (depth == 0) break;
                    --depth;
                } else if (IsPunct(k, ',') && depth == 0)
                    break;
                else if (mapped.extra.find("PRIMARY KEY") != std::string::npos && IsWord(k, "PRIMARY")) {
                    // "COUNTER PRIMARY KEY": the mapped type already is the key.
                    size_t key = Next(k + 1);
                    // SQLite refuses a second PRIMARY KEY on the column, so the words written by
                    // the caller go: "id COUNTER PRIMARY KEY" becomes "id INTEGER PRIMARY KEY
                    // AUTOINCREMENT".
                    if (IsWord(key, "KEY")) {
                        for (size_t m = k; m <= key; ++m) t_[m].text.clear();
                        k = key;
                    }
                }
            }
            // The ')' found here closes the column list; what follows it is not touched.
            if (k >= t_.size() || IsPunct(k, ')')) break;
            pos = k + 1;
        }
    }

    // ALTER TABLE t ADD [COLUMN] c type / ALTER COLUMN c type
    void AlterTable(size_t i, Translation* out) {
        i = Next(i);
        if (!IsName(i)) return;
        const std::string table = Bare(t_[i]);
        i = Next(i + 1);
        if (IsWord(i, "ADD")) {
            i = Next(i + 1);
            if (IsWord(i, "COLUMN")) i = Next(i + 1);
            // Constraints have no column type to map and pass through.
            if (IsWord(i, "CONSTRAINT") || IsWord(i, "PRIMARY")) return;
            if (!IsName(i)) return;
            MappedType mapped;
            RewriteType(Next(i + 1), &mapped);
        } else if (IsWord(i, "ALTER")) {
            i = Next(i + 1);
            if (IsWord(i, "COLUMN")) i = Next(i + 1);
            if (!IsName(i)) return;
            const std::string column = Bare(t_[i]);
            MappedType mapped;
            const size_t typeAt = Next(i + 1);
            // Without a type nothing is reported, and isWidening stays false.
            if (!IsName(typeAt)) return;
            RewriteType(typeAt, &mapped);
            // SQLite has no statement that changes a column's type, so the change is handed over
            // as bare names and a type beside the text. newType is the declared type alone,
            // without collation or key.
            out->isWidening = true;
            out->table = table;
            out->column = column;
            out->newType = mapped.declared;
        }
    }

    // CREATE [UNIQUE] INDEX name ON table (...): SQLite keeps one namespace of
    // index names per file, Access one per table, so the name becomes
    // table_name.
    void CreateIndex(size_t nameAt) {
        if (!IsName(nameAt)) return;
        const size_t on = Next(nameAt + 1);
        if (!IsWord(on, "ON")) return;
        const size_t table = Next(on + 1);
        if (!IsName(table)) return;
        // An index Name on table Users becomes [Users_Name]. The brackets let either part contain
        // blanks. A matching DROP must use the combined name.
        t_[nameAt] = {Tok::kIdent, "[" + Bare(t_[table]) + "_" + Bare(t_[nameAt]) + "]"};
    }

    // SELECT [DISTINCT|DISTINCTROW|ALL] TOP n ... -> SELECT ... LIMIT n, the
    // LIMIT placed where that SELECT ends (end of text or its closing ')').
    int TopToLimit(std::string* error) {
        // Visits subqueries as well, as each SELECT may have its own TOP.
        for (size_t i = 0; i < t_.size(); ++i) {
            if (!IsWord(i, "SELECT")) continue;
            size_t j = Next(i + 1);
            // SQLite does not know DISTINCTROW. The text is changed first so that the next test
            // sees it as DISTINCT.
            if (IsWord(j, "DISTINCTROW")) t_[j].text = "DISTINCT";
            if (IsWord(j, "DISTINCT") || IsWord(j, "ALL")) j = Next(j + 1);
            if (!IsWord(j, "TOP")) continue;
            const size_t n = Next(j + 1);
            // The count must be a literal of digits; a "?" placeholder, a sign or a decimal point
            // is refused.
            if (n >= t_.size() || t_[n].kind != Tok::kNumber ||
                t_[n].text.find_first_not_of("0123456789") != std::string::npos) {
                if (error) *error = "TOP without a whole number";
                return kError;
            }
            if (IsWord(Next(n + 1), "PERCENT")) {
                if (error) *error = "TOP n PERCENT is not supported";
                return kError;
            }
            const std::string limit = " LIMIT " + t_[n].text;
            // "SELECT TOP 5 a" -> "SELECT a": drop the words and the blanks after them.
            for (size_t k = j; k < n + 1 || (k < t_.size() && t_[k].kind == Tok::kSpace); ++k) t_[k].text.clear();
            // Starts at depth 0 behind the count, so a ')' met at depth 0 is the one that closes
            // this subquery.
            int depth = 0;
            size_t k = n + 1;
            for (; k < t_.size(); ++k) {
                if (IsPunct(k, '('))
                    ++depth;
                else if (IsPunct(k, ')')) {
                    if (depth == 0) break;
                    --depth;
                } else if (IsPunct(k, ';') && depth == 0)
                    break;
            }
            // Before trailing blanks, so the text keeps its shape.
            size_t at = k;
            while (at > n + 1 && t_[at - 1].kind == Tok::kSpace) --at;
            // The insertion lies behind i, so the loop goes on undisturbed and finds inner SELECTs
            // later. "SELECT TOP 5 a FROM (SELECT TOP 3 b FROM t)" becomes "SELECT a FROM (SELECT
            // b FROM t LIMIT 3) LIMIT 5".
            t_.insert(t_.begin() + static_cast<long>(at), Token{Tok::kPunct, limit});
        }
        return kOk;
    }

    int Run(Translation* out, std::string* error) {
        // Only the first word chooses a schema rewrite, so a text is expected to hold one
        // statement.
        const size_t first = Next(0);
        if (IsWord(first, "CREATE")) {
            size_t k = Next(first + 1);
            if (IsWord(k, "TABLE"))
                CreateTable(k + 1);
            else if (IsWord(k, "UNIQUE")) {
                k = Next(k + 1);
                if (IsWord(k, "INDEX")) CreateIndex(Next(k + 1));
            } else if (IsWord(k, "INDEX"))
                CreateIndex(Next(k + 1));
        } else if (IsWord(first, "ALTER")) {
            size_t k = Next(first + 1);
            if (IsWord(k, "TABLE")) AlterTable(k + 1, out);
        }
        // Runs for all statements, since a SELECT may stand inside another one, and comes last
        // because it shifts token indexes.
        if (TopToLimit(error) != kOk) return kError;
        out->sql.clear();
        for (const Token& t : t_) out->sql += t.text;
        return kOk;
    }

private:
    // Owned by the rewriter; the rewrites change texts in place, and TopToLimit alone adds tokens.
    std::vector<Token> t_;
};

}  // namespace

// ---- entry point --------------------------------------------------------------------

int TranslateAccessSql(std::string_view accessSql, Translation* out, std::string* error) {
    *out = Translation{};
    std::vector<Token> tokens;
    // On failure *out stays at the defaults set above, so no half-translated text gets out.
    if (Tokenize(accessSql, &tokens, error) != kOk) return kError;
    Rewriter rewriter(std::move(tokens));
    return rewriter.Run(out, error);
}

std::string MapAccessType(std::string_view accessType) {
    // Splits "TEXT (64)" into the word TEXT, its trailing blank removed below, and the size 64.
    // Without a parenthesis the whole text is the word.
    const size_t paren = accessType.find('(');
    std::string_view word = accessType.substr(0, paren);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    std::string_view size;
    if (paren != std::string_view::npos) {
        const size_t close = accessType.find(')', paren);
        // An unclosed parenthesis leaves the size empty, as RewriteType does.
        if (close != std::string_view::npos) size = accessType.substr(paren + 1, close - paren - 1);
    }
    MappedType m = MapType(word, size);
    // Gives type and constraints as one text, the same form RewriteType puts into a statement:
    // "COUNTER" gives "INTEGER PRIMARY KEY AUTOINCREMENT".
    return m.extra.empty() ? m.declared : m.declared + " " + m.extra;
}

}  // namespace kdx::db
