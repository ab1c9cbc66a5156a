// Resource-script parsing: text decoding, the preprocessor subset, and the
// statements of the script.
//
// Scripts come from the source tree, but the parser is fuzzed all the same:
// every read is bounded, nesting is limited, and errors end the parse with a
// message instead of guessing.
//
// Sections: text decoding / tokens / preprocessor / expressions / statements /
// dialogs / menus / entry point
#include "platform/res/src/rc/constants.h"
#include "platform/res/src/rc/script.h"

#include "platform/base/codepage.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <stdexcept>

namespace kdx::rc {

// ---- text decoding ----------------------------------------------------------------------------
namespace {
// Looks at lead and continuation bytes to decide between UTF-8 and the script's code page. Plain
// ASCII passes, as does empty text.
bool ValidUtf8(const std::string& s, size_t from) {
    for (size_t i = from; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte asks for: 0xE4 gives 2, while 0x80,
        // which cannot lead, gives -1.
        int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // Tests n for -1 before it enters the sum, and refuses a sequence cut off by the end of
        // the text, which keeps the reads below in range.
        if (n < 0 || i + n >= s.size()) return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}
}  // namespace

// Tries the encodings in a fixed order: UTF-16 little-endian by its byte order mark, then UTF-8 by
// its mark or by its bytes, then codePage. So codePage matters only for text that is not valid
// UTF-8.
std::wstring DecodeScriptText(const std::string& bytes, int codePage) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            uint32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
            // Joins a surrogate pair into one character: D83D DE00 becomes 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600. A high surrogate without its partner is passed on as it is.
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
                uint32_t lo =
                    static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            out += static_cast<wchar_t>(u);
        }
        return out;
    }
    size_t from = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (from || ValidUtf8(bytes, 0)) return kdx::ToWide(std::string_view(bytes).substr(from), CP_UTF8);
    return kdx::ToWide(bytes, static_cast<UINT>(codePage));
}

// ---- tokens -----------------------------------------------------------------------------------------
namespace {

enum class Tok { Ident, Number, String, Punct, End };

// A default token has kind End, which stands for "nothing there" both in directives without a name
// and in Cursor::Peek. The file field is an index into Preprocessor::files.
struct Token {
    Tok kind = Tok::End;
    std::wstring text;    // identifier, string value, or punctuation
    long long value = 0;  // numbers
    int file = 0;
    int line = 0;
};

// Carries an error from any depth of the parser up to ParseScript, which turns it into the message
// and a false result.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int kMaxIncludeDepth = 16;
// Stops a macro that refers to itself, such as A defined as A, which would otherwise recurse
// without end.
constexpr int kMaxMacroDepth = 32;
constexpr int kMaxNesting = 32;
// The depth limit alone does not bound the work. With M1 defined as M0+M0, M2 as M1+M1 and so on,
// twenty levels already mean more than a million uses.
constexpr size_t kMaxExpansions = 100000;
// Bounds the native stack that parentheses, unary operators and macros use together.
constexpr int kMaxExprDepth = 256;

std::wstring Upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

bool IsIdentStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; }
bool IsIdentChar(wchar_t c) { return IsIdentStart(c) || (c >= L'0' && c <= L'9'); }

// Splits text into tokens; `line` is kept up to date for messages.
class Lexer {
public:
    Lexer(const std::wstring& text, int file, int line = 1) : s_(text), line_(line), file_(file) {}

    int line() const { return line_; }
    // May move past blanks and comments and raise the line count, but takes no token.
    bool AtEnd() {
        SkipSpace(false);
        return i_ >= s_.size();
    }

    // True when the next non-blank character starts a directive line.
    bool AtDirective() {
        SkipSpace(false);
        // lineStart_ holds until the first token of a line has been read. A # further along goes
        // to Next instead and is refused there as an unexpected character.
        return i_ < s_.size() && s_[i_] == L'#' && lineStart_;
    }

    void ConsumeHash() { ++i_; }

    // The rest of the current line (joined over backslash continuations).
    std::wstring RestOfLine() {
        std::wstring out;
        // Stops before the line break rather than after it, so that SkipSpace counts the line and
        // sets lineStart_ for a directive on the following one.
        while (i_ < s_.size() && s_[i_] != L'\n') {
            // A backslash before LF or CR LF continues the line. The break becomes a blank, so
            // words on either side stay apart, and line_ still counts it.
            if (s_[i_] == L'\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == L'\n' || s_[i_ + 1] == L'\r')) {
                ++i_;
                if (s_[i_] == L'\r' && i_ + 1 < s_.size() && s_[i_ + 1] == L'\n') ++i_;
                ++i_;
                ++line_;
                out += L' ';
                continue;
            }
            out += s_[i_++];
        }
        return out;
    }

    Token Next() {
        SkipSpace(false);
        Token t;
        t.file = file_;
        t.line = line_;
        // The token is still of kind End here but already has its file and line.
        if (i_ >= s_.size()) return t;
        lineStart_ = false;
        wchar_t c = s_[i_];
        // Drops the prefix of L"..." by moving to the quote; wide and plain literals give the same
        // token.
        if ((c == L'L' || c == L'l') && i_ + 1 < s_.size() && s_[i_ + 1] == L'"') c = s_[++i_];
        if (c == L'"') return String(t);
        if (c >= L'0' && c <= L'9') return Number(t);
        if (IsIdentStart(c)) {
            t.kind = Tok::Ident;
            while (i_ < s_.size() && IsIdentChar(s_[i_])) t.text += s_[i_++];
            return t;
        }
        if (std::wstring(L",|()+-~!&{}=*/<>").find(c) == std::wstring::npos) Fail("unexpected character");
        t.kind = Tok::Punct;
        t.text = c;
        ++i_;
        // Two-character operators of #if lines.
        if (i_ < s_.size() && ((c == L'|' && s_[i_] == L'|') || (c == L'&' && s_[i_] == L'&') ||
                               (c == L'=' && s_[i_] == L'=') || (c == L'!' && s_[i_] == L'=')))
            t.text += s_[i_++];
        return t;
    }

    [[noreturn]] void Fail(const char* what) const { throw ParseError(std::to_string(line_) + ": " + what); }

private:
    void SkipSpace(bool) {
        while (i_ < s_.size()) {
            wchar_t c = s_[i_];
            if (c == L'\n') {
                ++line_;
                ++i_;
                // Line breaks inside a block comment are counted below but do not set this flag.
                lineStart_ = true;
            } else if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\f' || c == L'\v' || c == 0xFEFF) {
                ++i_;
            } else if (c == L'/' && i_ + 1 < s_.size() && s_[i_ + 1] == L'/') {
                while (i_ < s_.size() && s_[i_] != L'\n') ++i_;
            } else if (c == L'/' && i_ + 1 < s_.size() && s_[i_ + 1] == L'*') {
                i_ += 2;
                while (i_ + 1 < s_.size() && !(s_[i_] == L'*' && s_[i_ + 1] == L'/')) {
                    if (s_[i_] == L'\n') ++line_;
                    ++i_;
                }
                // The search loop also ends when fewer than two characters are left, which means
                // the closing mark was not found.
                if (i_ + 1 >= s_.size()) Fail("unterminated comment");
                i_ += 2;
            } else {
                return;
            }
        }
    }

    Token String(Token t) {
        t.kind = Tok::String;
        ++i_;
        for (;;) {
            // A literal may not run over a line break. Longer texts are written as adjacent
            // strings, which Parser::Text joins.
            if (i_ >= s_.size() || s_[i_] == L'\n') Fail("unterminated string");
            wchar_t c = s_[i_++];
            if (c == L'"') {
                if (i_ < s_.size() && s_[i_] == L'"') {  // "" is a quote inside the text
                    t.text += L'"';
                    ++i_;
                    continue;
                }
                return t;
            }
            if (c != L'\\' || i_ >= s_.size()) {
                t.text += c;
                continue;
            }
            wchar_t e = s_[i_++];
            switch (e) {
            case L'n': t.text += L'\n'; break;
            case L't': t.text += L'\t'; break;
            case L'r': t.text += L'\r'; break;
            case L'a': t.text += L'\a'; break;
            case L'\\': t.text += L'\\'; break;
            case L'"': t.text += L'"'; break;
            case L'x':
            case L'X': {
                // Takes at most four hex digits: in \x4E2D5 the value is 0x4E2D and the 5 remains
                // ordinary text.
                unsigned v = 0;
                int n = 0;
                while (n < 4 && i_ < s_.size() && std::iswxdigit(s_[i_])) {
                    v = v * 16 + (std::iswdigit(s_[i_]) ? s_[i_] - L'0' : (std::towlower(s_[i_]) - L'a' + 10));
                    ++i_;
                    ++n;
                }
                t.text += static_cast<wchar_t>(v);
                break;
            }
            default:
                if (e >= L'0' && e <= L'7') {
                    // Octal, with at most three digits counting the one already read: \101 gives
                    // (1 * 8 + 0) * 8 + 1 = 65, an A.
                    unsigned v = e - L'0';
                    for (int n = 0; n < 2 && i_ < s_.size() && s_[i_] >= L'0' && s_[i_] <= L'7'; ++n)
                        v = v * 8 + (s_[i_++] - L'0');
                    t.text += static_cast<wchar_t>(v);
                } else {
                    // An unknown escape keeps its backslash, so a file name typed as
                    // "res\Check.png" comes through unchanged.
                    t.text += L'\\';
                    t.text += e;
                }
            }
        }
    }

    Token Number(Token t) {
        t.kind = Tok::Number;
        unsigned long long v = 0;
        bool hex = s_[i_] == L'0' && i_ + 1 < s_.size() && (s_[i_ + 1] == L'x' || s_[i_ + 1] == L'X');
        if (hex) i_ += 2;
        bool any = false;
        while (i_ < s_.size()) {
            wchar_t c = s_[i_];
            // d is -1 for a character that is no digit in the current base, which ends the number.
            int d = c >= L'0' && c <= L'9' ? c - L'0' : hex && std::iswxdigit(c) ? std::towlower(c) - L'a' + 10 : -1;
            if (d < 0) break;
            v = v * (hex ? 16 : 10) + d;
            // Tested after each digit, so v stays small enough that the next multiplication cannot
            // overflow 64 bits.
            if (v > 0xFFFFFFFFull) Fail("number too large");
            any = true;
            ++i_;
        }
        // Reached by "0x" with no hex digit after it.
        if (!any) Fail("malformed number");
        while (i_ < s_.size() && (s_[i_] == L'L' || s_[i_] == L'l' || s_[i_] == L'U' || s_[i_] == L'u')) ++i_;
        // Refuses text glued to a number, such as 12ab, instead of splitting it into two tokens.
        if (i_ < s_.size() && IsIdentChar(s_[i_])) Fail("malformed number");
        t.value = static_cast<long long>(v);
        return t;
    }

    // A reference, not a copy: the text must outlive the lexer.
    const std::wstring& s_;
    size_t i_ = 0;
    int line_ = 1;
    int file_;
    // Starts true so that a directive on the very first line is recognised.
    bool lineStart_ = true;
};

// ---- preprocessor ------------------------------------------------------------------------------------------
// Headers every script includes for constants we already know.
bool IsSystemHeader(const std::string& name) {
    // Compares without regard to case, and accepts the bare name or a path that ends in a slash
    // and the name: "Inc/Windows.h" matches windows.h. Include asks this only after a quoted file
    // could not be opened.
    std::string n;
    for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* h : {"windows.h", "winres.h", "afxres.h", "winresrc.h", "commctrl.h", "richedit.h", "verrsrc.h",
                          "dde.h", "winuser.h", "winver.h", "afxres.rc", "targetver.h"})
        if (n == h || (n.size() > std::strlen(h) &&
                       n.compare(n.size() - std::strlen(h) - 1, std::string::npos, std::string("/") + h) == 0))
            return true;
    return false;
}

std::string Narrow(const std::wstring& w) { return kdx::WideToUtf8(w); }

// Flattens a script and its includes into one token list. Macros are not substituted into that
// list: they are kept as token lists by name, and Cursor evaluates them when an expression uses
// the name. For the statements of the script that happens after the whole input has been read.
class Preprocessor {
public:
    Preprocessor(const FileReader& reader, Script& script) : reader_(reader), script_(script) {}

    // A #define without a body is stored as an empty list, so the name counts as defined and
    // evaluates to 0.
    std::map<std::wstring, std::vector<Token>> macros;
    // Indexed by Token::file, so entries must keep their position while tokens refer to them.
    std::vector<std::string> files;  // for messages
    size_t expansions = 0;           // macro uses so far, bounded against blow-ups
    int exprDepth = 0;               // nesting of expression rules, across macros too
    // The parser's cursor reads this list by reference, and Parser also holds references to single
    // tokens. It must not change once parsing has begun.
    std::vector<Token> tokens;

    // Processes one file and calls itself through Include for nested ones, so tokens of an
    // included file land at the place of its #include.
    void Run(const std::string& bytes, const std::string& path, int depth) {
        if (depth > kMaxIncludeDepth) throw ParseError("includes nested too deeply");
        // Added up over the script and its includes. A header included twice counts twice, which
        // bounds repeated inclusion as well as large files.
        total_ += bytes.size();
        if (total_ > kMaxScriptBytes) throw ParseError("script too large");
        int cp = 936;
        // Searched in the raw bytes, because the text cannot be decoded before the page is known.
        // The prefix is 18 characters long, so atoi starts at the number; a result of 0 or less
        // falls back to 936.
        size_t p = bytes.find("#pragma code_page(");
        if (p != std::string::npos) cp = std::atoi(bytes.c_str() + p + 18);
        if (cp <= 0) cp = 936;
        std::wstring text = DecodeScriptText(bytes, cp);
        // The index this file gets in files; it must be taken before the push.
        int file = static_cast<int>(files.size());
        files.push_back(path);
        // A .h file contributes its macros and nested includes, while its own tokens are dropped
        // below. C declarations there thus do not reach the statement parser.
        bool header = path.size() > 2 &&
                      (path.compare(path.size() - 2, 2, ".h") == 0 || path.compare(path.size() - 2, 2, ".H") == 0);
        // Quoted includes are looked up relative to the file that contains them, not to the main
        // script.
        std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
        Lexer lx(text, file);
        // Local to the file, so an #if must be closed in the file that opened it.
        std::vector<Cond> conds;
        try {
            while (!lx.AtEnd()) {
                if (lx.AtDirective()) {
                    Directive(lx, conds, dir, depth);
                    continue;
                }
                // Text in a branch not taken is still split into tokens before it is dropped; this
                // keeps the line count and the search for directives going.
                Token t = lx.Next();
                if (Active(conds) && !header) tokens.push_back(std::move(t));
            }
        } catch (const ParseError& e) {
            // A message that starts with a digit and holds a colon is taken as "line: text" and
            // gets the path put in front. Messages from Cursor already begin with a file name and
            // are passed on.
            std::string m = e.what();
            if (m.find(':') != std::string::npos && std::isdigit(static_cast<unsigned char>(m[0])))
                throw ParseError(path + ":" + m);
            throw;
        }
        if (!conds.empty()) throw ParseError(path + ": missing #endif");
    }

    // Evaluates an #if expression over tokens (defined(X), numbers, macros, ! && || == != < > + - | &).
    long long EvalTokens(const std::vector<Token>& toks, int depth);

private:
    // State of one open #if, with the branches of its #elif and #else folded into it.
    struct Cond {
        bool active;  // this branch is taken
        bool taken;   // some branch of this #if was taken
        bool parent;  // the enclosing region is active
    };
    // The innermost entry is enough: parent recorded, when the entry was pushed, whether the
    // regions around it were active.
    static bool Active(const std::vector<Cond>& c) { return c.empty() || (c.back().active && c.back().parent); }

    void Directive(Lexer& lx, std::vector<Cond>& conds, const std::string& dir, int depth) {
        int line = lx.line();
        lx.ConsumeHash();
        std::wstring rest = lx.RestOfLine();
        // A separate lexer over the joined line keeps a directive from reading into the next one.
        // It starts at the line of the # so that messages point there.
        Lexer dl(rest, 0, line);
        Token name = dl.AtEnd() ? Token{} : dl.Next();
        auto lineTokens = [&] {
            std::vector<Token> v;
            while (!dl.AtEnd()) {
                Token t = dl.Next();
                t.line = line;
                v.push_back(std::move(t));
            }
            return v;
        };
        const std::wstring& d = name.text;
        bool active = Active(conds);
        if (d == L"ifdef" || d == L"ifndef") {
            Token m = dl.AtEnd() ? Token{} : dl.Next();
            // Built-in constants count as defined although no macro exists for them, so guards
            // around WS_CHILD and the like behave as if the Windows headers had been read.
            bool def = macros.count(m.text) > 0 || BuiltinValue(m.text).has_value();
            bool take = d == L"ifdef" ? def : !def;
            conds.push_back({take, take, active});
        } else if (d == L"if") {
            // Inside an inactive region the expression is not evaluated, so unknown names there
            // raise no error. The entry is pushed all the same, to pair with its #endif.
            bool take = active && EvalTokens(lineTokens(), 0) != 0;
            conds.push_back({take, take, active});
        } else if (d == L"elif") {
            if (conds.empty()) throw ParseError(std::to_string(line) + ": #elif without #if");
            Cond& c = conds.back();
            // Evaluated only while no earlier branch was taken, so at most one branch of a chain
            // is active.
            bool take = !c.taken && c.parent && EvalTokens(lineTokens(), 0) != 0;
            c.active = take;
            c.taken |= take;
        } else if (d == L"else") {
            if (conds.empty()) throw ParseError(std::to_string(line) + ": #else without #if");
            // Looks at this chain alone; Active adds the state of the enclosing region through
            // parent.
            conds.back().active = !conds.back().taken;
            // Keeps an #elif that follows the #else from becoming active.
            conds.back().taken = true;
        } else if (d == L"endif") {
            if (conds.empty()) throw ParseError(std::to_string(line) + ": #endif without #if");
            conds.pop_back();
        } else if (!active) {
            // Placed after the conditionals, which must be tracked in inactive regions too, and
            // before the directives that have an effect.
            return;
        } else if (d == L"define") {
            Token m = dl.AtEnd() ? Token{} : dl.Next();
            if (m.kind != Tok::Ident) throw ParseError(std::to_string(line) + ": #define needs a name");
            // The body is stored unevaluated and replaces an earlier definition, so it may use
            // names that are defined later.
            macros[m.text] = lineTokens();
        } else if (d == L"undef") {
            Token m = dl.AtEnd() ? Token{} : dl.Next();
            macros.erase(m.text);
        } else if (d == L"include") {
            Include(rest, dir, depth, line);
        } else if (d == L"error") {
            throw ParseError(std::to_string(line) + ": #error" + Narrow(rest.substr(std::min(rest.size(), size_t(6)))));
        }
        // #pragma and anything else: nothing to do.
    }

    // A quoted name is looked up on disk first and falls back to the list of known headers. A name
    // in angle brackets is skipped without a lookup.
    void Include(const std::wstring& rest, const std::string& dir, int depth, int line) {
        size_t a = rest.find_first_of(L"\"<");
        if (a == std::wstring::npos) throw ParseError(std::to_string(line) + ": #include needs a file name");
        wchar_t close = rest[a] == L'"' ? L'"' : L'>';
        size_t b = rest.find(close, a + 1);
        if (b == std::wstring::npos) throw ParseError(std::to_string(line) + ": unterminated #include");
        std::string wanted = Narrow(rest.substr(a + 1, b - a - 1));
        std::string path, bytes;
        if (close == L'"' && reader_(wanted, dir, path, bytes)) {
            // Recorded before the nested Run, so a file that fails to parse is listed as well.
            script_.dependencies.push_back(path);
            Run(bytes, path, depth + 1);
            return;
        }
        if (close == L'>' || IsSystemHeader(wanted)) return;  // constants we know already
        throw ParseError(std::to_string(line) + ": cannot open include file " + wanted);
    }

    const FileReader& reader_;
    Script& script_;
    size_t total_ = 0;
};

// ---- expressions ---------------------------------------------------------------------------------------------
// A cursor over tokens with the expression grammar of scripts.
class Cursor {
public:
    // depth is the number of macros being evaluated around this cursor: 0 for the script and for
    // #if lines, one more for each macro body entered by NameValue.
    Cursor(const std::vector<Token>& toks, Preprocessor& pp, int depth) : t_(toks), pp_(pp), depth_(depth) {
        if (depth > kMaxMacroDepth) throw ParseError("macros nested too deeply");
    }

    // Past the end it returns a shared End token, so callers can test kind and text without
    // checking the position.
    const Token& Peek(size_t ahead = 0) const {
        static const Token end;
        return pos_ + ahead < t_.size() ? t_[pos_ + ahead] : end;
    }
    Token Next() {
        if (pos_ >= t_.size()) Fail("unexpected end of script");
        return t_[pos_++];
    }
    bool AtEnd() const { return pos_ >= t_.size(); }
    bool IsPunct(const wchar_t* p) const { return Peek().kind == Tok::Punct && Peek().text == p; }
    bool Accept(const wchar_t* p) {
        if (!IsPunct(p)) return false;
        ++pos_;
        return true;
    }
    void Expect(const wchar_t* p) {
        if (!Accept(p)) Fail((std::string("expected '") + Narrow(p) + "'").c_str());
    }
    // Keywords are matched without regard to case; w itself must be given in upper case.
    bool IsWord(const wchar_t* w) const { return Peek().kind == Tok::Ident && Upper(Peek().text) == w; }
    bool AcceptWord(const wchar_t* w) {
        if (!IsWord(w)) return false;
        ++pos_;
        return true;
    }
    bool IsBegin() const { return IsWord(L"BEGIN") || IsPunct(L"{"); }
    bool IsEnd() const { return IsWord(L"END") || IsPunct(L"}"); }
    void ExpectBegin() {
        if (!AcceptWord(L"BEGIN") && !Accept(L"{")) Fail("expected BEGIN");
    }
    bool AcceptEnd() { return AcceptWord(L"END") || Accept(L"}"); }
    // The END of a block; its absence at the end of the script is an error.
    bool Closes() {
        if (AtEnd()) Fail("unexpected end of script: END missing");
        return AcceptEnd();
    }

    [[noreturn]] void Fail(const char* what) const {
        // At the end of the input the last token supplies the file and line, so the message still
        // points near the trouble.
        const Token& t = pos_ < t_.size() ? t_[pos_] : (t_.empty() ? Peek() : t_.back());
        std::string file = t.file < static_cast<int>(pp_.files.size()) ? pp_.files[t.file] : "";
        throw ParseError(file + ":" + std::to_string(t.line) + ": " + what);
    }

    // Script expressions start at the | level. Comparisons, && and || are reached only through
    // parentheses or an #if.
    long long Expr() { return Or(); }

    // Style lists: items joined by '|' (or '+'), each optionally NOT, applied
    // in order onto `value`.
    uint32_t Style(uint32_t value) {
        // Reads items with And rather than Or, so the | stays for this loop and NOT covers just
        // its own item. From 0x50010000, "NOT WS_TABSTOP | WS_GROUP" goes to 0x50000000 and then
        // to 0x50020000.
        do {
            bool negate = AcceptWord(L"NOT");
            uint32_t v = static_cast<uint32_t>(And());
            value = negate ? value & ~v : value | v;
        } while (Accept(L"|") || Accept(L"+"));
        return value;
    }

    // The value of a name: a macro, else a built-in constant.
    std::optional<long long> NameValue(const std::wstring& name) {
        // Macros come first, so a script may redefine a built-in name.
        auto m = pp_.macros.find(name);
        if (m != pp_.macros.end()) {
            if (++pp_.expansions > kMaxExpansions) Fail("too many macro expansions");
            // The body is evaluated as a unit, as if in parentheses: with A defined as 1+2, A*2
            // gives 6.
            Cursor sub(m->second, pp_, depth_ + 1);
            if (sub.AtEnd()) return 0;
            long long v = sub.Expr();
            return v;
        }
        return BuiltinValue(name);
    }

    // An #if expression.
    long long Condition() { return LogicOr(); }

private:
    long long LogicOr() {
        // In the loop the new operand stands to the left of the C++ operator, so it is parsed
        // whatever v is. The other way round, short-circuiting would leave its tokens unread.
        // LogicAnd does the same.
        long long v = LogicAnd();
        while (Accept(L"||")) v = (LogicAnd() != 0) || v;
        return v;
    }
    long long LogicAnd() {
        long long v = Compare();
        while (Accept(L"&&")) v = (Compare() != 0) && v;
        return v;
    }
    long long Compare() {
        // The comparison operators share one level and group from left to right; a result is 0 or
        // 1.
        long long v = Or();
        for (;;) {
            if (Accept(L"=="))
                v = v == Or();
            else if (Accept(L"!="))
                v = v != Or();
            else if (Accept(L"<"))
                v = v < Or();
            else if (Accept(L">"))
                v = v > Or();
            else
                return v;
        }
    }
    // Values are 32-bit, as in the resource compiler; arithmetic wraps.
    static long long Wrap(unsigned long long v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
    using U = unsigned long long;

    long long Or() {
        // Operands go through unsigned 64-bit and back to signed 32-bit. 0x80000000 | 0x10000000
        // is thus held as -1879048192, and the cast in Style restores 0x90000000.
        long long v = And();
        while (Accept(L"|")) v = Wrap(U(v) | U(And()));
        return v;
    }
    long long And() {
        long long v = Add();
        while (Accept(L"&")) v = Wrap(U(v) & U(Add()));
        return v;
    }
    long long Add() {
        long long v = Mul();
        for (;;) {
            if (Accept(L"+"))
                v = Wrap(U(v) + U(Mul()));
            else if (Accept(L"-"))
                v = Wrap(U(v) - U(Mul()));
            else
                return v;
        }
    }
    long long Mul() {
        long long v = Unary();
        for (;;) {
            if (Accept(L"*")) {
                v = Wrap(U(v) * U(Unary()));
            } else if (Accept(L"/")) {
                long long d = Unary();
                if (d == 0) Fail("division by zero");
                // The division is done in 64 bits, so -2147483648 / -1 does not overflow; Wrap
                // then brings the quotient back to -2147483648.
                v = Wrap(U(v / d));
            } else {
                return v;
            }
        }
    }
    // Counts the nesting of the recursive expression rules.
    struct Depth {
        // The counter lives in the Preprocessor because a macro body gets its own Cursor, while
        // the nesting on the stack goes on.
        explicit Depth(Cursor& c) : c_(c) {
            if (++c_.pp_.exprDepth > kMaxExprDepth) {
                // A constructor that throws gets no destructor call, so the count is taken back by
                // hand.
                --c_.pp_.exprDepth;
                c_.Fail("expression nested too deeply");
            }
        }
        ~Depth() { --c_.pp_.exprDepth; }
        Cursor& c_;
    };

    long long Unary() {
        // One guard here is enough, since the recursive paths through parentheses, unary operators
        // and macros pass through Unary.
        Depth guard(*this);
        if (Accept(L"-")) return Wrap(U(0) - U(Unary()));
        if (Accept(L"~")) return Wrap(~U(Unary()));
        if (Accept(L"!")) return !Unary();
        if (Accept(L"(")) {
            // Parentheses reopen the full grammar, comparisons and logic included, even in a
            // script expression.
            long long v = LogicOr();
            Expect(L")");
            return v;
        }
        Token t = Next();
        if (t.kind == Tok::Number) return Wrap(U(t.value));
        if (t.kind == Tok::Ident) {
            if (t.text == L"defined") {
                bool paren = Accept(L"(");
                // Taken as a plain token, not through Unary, which would evaluate the name and
                // fail when it is unknown.
                Token m = Next();
                if (paren) Expect(L")");
                return pp_.macros.count(m.text) > 0 || BuiltinValue(m.text).has_value();
            }
            if (auto v = NameValue(t.text)) return *v;
            // Steps back so that Fail reports the line of the offending token and not of the one
            // after it.
            --pos_;
            Fail(("unknown name " + Narrow(t.text)).c_str());
        }
        --pos_;
        Fail("expected a number");
    }

    const std::vector<Token>& t_;
    Preprocessor& pp_;
    int depth_;
    size_t pos_ = 0;
};

long long Preprocessor::EvalTokens(const std::vector<Token>& toks, int depth) {
    Cursor c(toks, *this, depth);
    if (c.AtEnd()) throw ParseError("#if without an expression");
    long long v = c.Condition();
    // Catches text such as "1 2", where a valid expression is followed by something it cannot use.
    if (!c.AtEnd()) c.Fail("unexpected text after #if expression");
    return v;
}

// ---- statements ------------------------------------------------------------------------------------------------
// Memory and load options that older scripts put after a resource type.
bool IsMemoryOption(const Cursor& c) {
    for (const wchar_t* w : {L"PRELOAD", L"LOADONCALL", L"FIXED", L"MOVEABLE", L"DISCARDABLE", L"PURE", L"IMPURE",
                             L"SHARED", L"NONSHARED"})
        if (c.IsWord(w)) return true;
    return false;
}

// Reads the finished token list statement by statement and adds the results to the Script.
// Preprocessing must be complete before Run is called. The cursor shares the macro table, so names
// defined by #define work in ids, styles and coordinates.
class Parser {
public:
    Parser(Preprocessor& pp, Script& out) : pp_(pp), c_(pp.tokens, pp, 0), out_(out) {}

    void Run() {
        while (!c_.AtEnd()) Statement();
    }

private:
    // A resource name: number, defined name, or a bare or quoted name.
    Name ReadName() {
        Token t = c_.Next();
        Name n;
        if (t.kind == Tok::Number) {
            // Resource ids have 16 bits, here and for named values: -1 becomes 65535.
            n.id = static_cast<int>(t.value & 0xFFFF);
        } else if (t.kind == Tok::Ident) {
            // A bare name with a numeric value is an id; one without stays a name. So whether a
            // header defines the word decides the kind of the resource name.
            if (auto v = c_.NameValue(t.text))
                n.id = static_cast<int>(*v & 0xFFFF);
            else
                n.text = Upper(t.text);
        } else if (t.kind == Tok::String) {
            // A quoted name is not looked up and stays text, even when it spells a constant. Both
            // kinds of text are raised to upper case, which makes names equal regardless of how
            // they were typed.
            n.text = Upper(t.text);
        } else {
            c_.Fail("expected a resource name");
        }
        return n;
    }

    int Int() { return static_cast<int>(c_.Expr()); }
    void Comma() { c_.Expect(L","); }
    void OptionalComma() { c_.Accept(L","); }

    std::wstring Text() {
        if (c_.Peek().kind != Tok::String) c_.Fail("expected a string");
        std::wstring s = c_.Next().text;
        while (c_.Peek().kind == Tok::String) s += c_.Next().text;  // adjacent strings join
        return s;
    }

    void SkipOptions() {
        while (IsMemoryOption(c_)) c_.Next();
    }

    // Skips a BEGIN ... END block with everything nested in it.
    void SkipBlock() {
        while (!c_.IsBegin()) c_.Next();
        c_.ExpectBegin();
        // Counts nested blocks, as VERSIONINFO has them. The token is consumed after it was
        // counted, so the loop ends just past the matching END; a missing one makes Next fail.
        int depth = 1;
        while (depth > 0) {
            if (c_.IsBegin())
                ++depth;
            else if (c_.IsEnd())
                --depth;
            c_.Next();
        }
    }

    void Statement() {
        if (c_.AcceptWord(L"LANGUAGE")) {
            // Holds for the resources that follow, until the next LANGUAGE statement at this
            // level.
            language_ = Language();
            return;
        }
        if (c_.AcceptWord(L"STRINGTABLE")) return StringTable();
        for (const wchar_t* w : {L"VERSION", L"CHARACTERISTICS"})
            if (c_.AcceptWord(w)) {
                c_.Expr();
                return;
            }
        // Other resources begin with their name, so the keywords that stand alone had to be tested
        // before this point.
        Name name = ReadName();
        // Stays valid after Next, which moves the position and leaves the token list alone.
        const Token& type = c_.Peek();
        if (type.kind == Tok::Ident) {
            std::wstring t = Upper(type.text);
            if (t == L"DIALOG" || t == L"DIALOGEX") {
                c_.Next();
                return Dialog(name, t == L"DIALOGEX");
            }
            if (t == L"MENU" || t == L"MENUEX") {
                c_.Next();
                return Menu(name, t == L"MENUEX");
            }
            for (const wchar_t* skip : {L"VERSIONINFO", L"TEXTINCLUDE", L"DESIGNINFO", L"GUIDELINES", L"TOOLBAR",
                                        L"ACCELERATORS", L"MESSAGETABLE", L"DLGINIT"})
                if (t == skip) {
                    // These kinds are read past and leave nothing in the Script.
                    c_.Next();
                    return SkipBlock();
                }
        }
        Name typeName = ReadName();
        // The standard type words become their numeric resource types, with ICON and CURSOR mapped
        // to the group types 14 and 12. Other words, such as PNG, remain text.
        if (typeName.id < 0) {
            if (typeName.text == L"ICON")
                typeName = {14, {}};
            else if (typeName.text == L"BITMAP")
                typeName = {2, {}};
            else if (typeName.text == L"CURSOR")
                typeName = {12, {}};
            else if (typeName.text == L"RCDATA")
                typeName = {10, {}};
            else if (typeName.text == L"HTML")
                typeName = {23, {}};
        }
        SkipOptions();
        if (c_.IsBegin()) return SkipBlock();  // inline data: nothing the programs read
        // Taken before Text moves on. The file is looked up relative to the script that contains
        // the statement, which may be an included one.
        int fileIndex = c_.Peek().file;
        std::string file = Narrow(Text());
        const std::string& script = pp_.files[fileIndex];
        std::string dir = script.find('/') == std::string::npos ? "." : script.substr(0, script.rfind('/'));
        // Records the name and folder; the contents are not opened here.
        out_.files.push_back({typeName, name, language_, file, dir});
    }

    uint16_t Language() {
        int primary = Int();
        Comma();
        int sub = Int();
        // Packs the sublanguage above the ten bits of the primary language: LANG_CHINESE with
        // SUBLANG_CHINESE_SIMPLIFIED gives (2 << 10) | 4 = 0x0804.
        return static_cast<uint16_t>(((sub & 0x3F) << 10) | (primary & 0x3FF));
    }

    // Options between a block resource's type and its BEGIN; answers its language.
    uint16_t BlockOptions(uint16_t language) {
        // A LANGUAGE among these options changes the parameter and not language_, so it holds for
        // this block alone.
        SkipOptions();
        while (!c_.IsBegin()) {
            if (c_.AcceptWord(L"LANGUAGE"))
                language = Language();
            else if (c_.AcceptWord(L"CHARACTERISTICS") || c_.AcceptWord(L"VERSION"))
                c_.Expr();
            else
                c_.Fail("expected BEGIN");
        }
        return language;
    }

    void StringTable() {
        BlockOptions(language_);  // string lookups do not choose by language
        c_.ExpectBegin();
        while (!c_.Closes()) {
            uint32_t id = static_cast<uint32_t>(c_.Expr()) & 0xFFFF;
            OptionalComma();
            // A later text for the same id replaces the earlier one within a script.
            out_.strings[id] = Text();
        }
    }

    // ---- dialogs ------------------------------------------------------------------------------------------------
    struct ControlKind {
        const wchar_t* word;
        const wchar_t* className;
        uint32_t style;
        int form;  // 0: text and id; 1: id only; 2: CONTROL; 3: ICON
    };

    static const ControlKind* FindControlKind(const std::wstring& word) {
        static constexpr uint32_t kTab = 0x00010000, kGroup = 0x00020000, kBorder = 0x00800000;
        // The low bits select the variant of the class, for example 0x3 for an automatic check
        // box, and the k constants add the defaults of the statement. LTEXT brings the group bit,
        // and RADIOBUTTON and GROUPBOX bring no tab stop. A statement can take a default back with
        // NOT.
        static const ControlKind kinds[] = {
            {L"LTEXT", L"Static", 0x0 | kGroup, 0},
            {L"RTEXT", L"Static", 0x2 | kGroup, 0},
            {L"CTEXT", L"Static", 0x1 | kGroup, 0},
            {L"PUSHBUTTON", L"Button", 0x0 | kTab, 0},
            {L"DEFPUSHBUTTON", L"Button", 0x1 | kTab, 0},
            {L"CHECKBOX", L"Button", 0x2 | kTab, 0},
            {L"AUTOCHECKBOX", L"Button", 0x3 | kTab, 0},
            {L"RADIOBUTTON", L"Button", 0x4, 0},
            {L"STATE3", L"Button", 0x5 | kTab, 0},
            {L"AUTO3STATE", L"Button", 0x6 | kTab, 0},
            {L"GROUPBOX", L"Button", 0x7, 0},
            {L"AUTORADIOBUTTON", L"Button", 0x9, 0},
            {L"PUSHBOX", L"Button", 0xA | kTab, 0},
            {L"EDITTEXT", L"Edit", 0x0 | kBorder | kTab, 1},
            {L"COMBOBOX", L"ComboBox", 0x1 | kTab, 1},
            {L"LISTBOX", L"ListBox", 0x1 | kBorder, 1},
            {L"SCROLLBAR", L"ScrollBar", 0x0, 1},
            {L"CONTROL", L"", 0, 2},
            {L"ICON", L"Static", 0x3, 3},
        };
        for (const auto& k : kinds)
            if (word == k.word) return &k;
        return nullptr;
    }

    void Dialog(const Name& name, bool extended) {
        // Qualified with rc:: because inside this class the plain name Dialog means the method.
        rc::Dialog d;
        d.name = name;
        d.language = language_;
        SkipOptions();
        d.x = Int();
        Comma();
        d.y = Int();
        Comma();
        d.cx = Int();
        Comma();
        d.cy = Int();
        // Read to keep the position right, then dropped; the help ids of controls and popups are
        // treated the same way.
        if (extended && c_.Accept(L",")) Int();  // help id
        // The options may come in any order, so the bits for caption and font are added after the
        // loop. Set at once, they would be lost to a STYLE that follows.
        bool captioned = false;
        // Holds when there is no STYLE option. A STYLE starts from 0 and replaces these bits
        // instead of adding to them.
        uint32_t style = 0x80000000 | 0x00800000 | 0x00080000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
        for (;;) {
            if (c_.AcceptWord(L"STYLE")) {
                style = c_.Style(0);
            } else if (c_.AcceptWord(L"EXSTYLE")) {
                d.exStyle = c_.Style(0);
            } else if (c_.AcceptWord(L"CAPTION")) {
                d.caption = Text();
                captioned = true;
            } else if (c_.AcceptWord(L"FONT")) {
                d.pointSize = Int();
                Comma();
                d.fontFace = Text();
                d.hasFont = true;
                // The trailing values can be left off only from the right, hence the nesting:
                // weight, then italic, then charset.
                if (c_.Accept(L",")) {
                    d.weight = Int();
                    if (c_.Accept(L",")) {
                        d.italic = Int();
                        if (c_.Accept(L",")) d.charSet = Int();
                    }
                }
            } else if (c_.AcceptWord(L"MENU")) {
                Name m = ReadName();
                d.menuId = m.id > 0 ? m.id : 0;
            } else if (c_.AcceptWord(L"CLASS")) {
                d.className = c_.Peek().kind == Tok::String ? Text() : std::to_wstring(Int());
            } else if (c_.AcceptWord(L"LANGUAGE")) {
                // Changes the language of this dialog and leaves language_ alone.
                d.language = Language();
            } else if (c_.AcceptWord(L"CHARACTERISTICS") || c_.AcceptWord(L"VERSION")) {
                c_.Expr();
            } else {
                break;
            }
        }
        // A caption always brings the caption bit; a font always the font bit.
        d.style = style | (captioned ? 0x00C00000 : 0) | (d.hasFont ? 0x40 : 0);
        c_.ExpectBegin();
        while (!c_.Closes()) d.controls.push_back(ControlStatement(extended));
        out_.dialogs.push_back(std::move(d));
    }

    Control ControlStatement(bool extended) {
        const Token& word = c_.Peek();
        const ControlKind* kind = word.kind == Tok::Ident ? FindControlKind(Upper(word.text)) : nullptr;
        if (!kind) c_.Fail("expected a control statement");
        c_.Next();
        Control ctl;
        ctl.className = kind->className;
        // Common to the controls: child and visible. A PUSHBUTTON starts from 0x50000000 |
        // 0x00010000 = 0x50010000.
        uint32_t base = 0x50000000 | kind->style;  // WS_CHILD | WS_VISIBLE
        // The first argument may be a number in place of a text, as when an ICON statement names
        // its picture by id.
        auto textOrId = [&] {
            if (c_.Peek().kind == Tok::String)
                ctl.text = Text();
            else
                ctl.textId = Int();
        };
        auto rect = [&] {
            ctl.x = Int();
            Comma();
            ctl.y = Int();
            Comma();
            ctl.cx = Int();
            Comma();
            ctl.cy = Int();
        };
        // Reads the optional arguments after the rectangle. A given style is applied onto base, so
        // NOT can clear a default: for an LTEXT, "NOT WS_GROUP" turns 0x50020000 into 0x50000000.
        auto tail = [&](bool withStyle) {
            ctl.style = base;
            if (withStyle && c_.Accept(L",")) ctl.style = c_.Style(base);
            if (c_.Accept(L",")) ctl.exStyle = c_.Style(0);
            if (extended && c_.Accept(L",")) Int();  // help id
        };
        switch (kind->form) {
        case 0:
            textOrId();
            Comma();
            ctl.id = Int();
            Comma();
            rect();
            tail(true);
            break;
        case 1:
            ctl.id = Int();
            Comma();
            rect();
            tail(true);
            break;
        // The generic statement has its own order: class and style stand before the rectangle.
        case 2: {
            textOrId();
            Comma();
            ctl.id = Int();
            Comma();
            const Token& cls = c_.Peek();
            if (cls.kind == Tok::String) {
                ctl.className = Text();
            } else if (cls.kind == Tok::Ident && BuiltinClass(cls.text)) {
                ctl.className = *BuiltinClass(c_.Next().text);
            } else {
                c_.Fail("expected a control class");
            }
            Comma();
            // Starts from child and visible alone. Tab stop, border or group bits have to be
            // spelled out, even for a class whose short statement implies them.
            ctl.style = c_.Style(0x50000000);
            Comma();
            rect();
            if (c_.Accept(L",")) ctl.exStyle = c_.Style(0);
            if (extended && c_.Accept(L",")) Int();
            break;
        }
        default:  // ICON text-or-id, id, x, y [, cx, cy [, style [, exstyle]]]
            textOrId();
            Comma();
            ctl.id = Int();
            Comma();
            ctl.x = Int();
            Comma();
            ctl.y = Int();
            // Set before the optional part, because the statement may end after y; tail then does
            // not run, and the size keeps the defaults of Control.
            ctl.style = base;
            if (c_.Accept(L",")) {
                ctl.cx = Int();
                Comma();
                ctl.cy = Int();
                tail(true);
            }
        }
        return ctl;
    }

    // ---- menus ---------------------------------------------------------------------------------------------------
    void Menu(const Name& name, bool extended) {
        // Qualified for the same reason as in Dialog: Menu alone is the method here.
        rc::Menu m;
        m.name = name;
        m.language = BlockOptions(language_);
        m.items = MenuItems(extended, 0);
        out_.menus.push_back(std::move(m));
    }

    uint32_t MenuOptions() {
        uint32_t flags = 0;
        for (;;) {
            // Commas between options may be left out. The loop ends at the first word that is no
            // option, which belongs to the next item or to the BEGIN or END of a block.
            c_.Accept(L",");
            if (c_.AcceptWord(L"CHECKED"))
                flags |= 0x0008;
            else if (c_.AcceptWord(L"GRAYED"))
                flags |= 0x0001;
            else if (c_.AcceptWord(L"INACTIVE"))
                flags |= 0x0002;
            else if (c_.AcceptWord(L"MENUBARBREAK"))
                flags |= 0x0020;
            else if (c_.AcceptWord(L"MENUBREAK"))
                flags |= 0x0040;
            else if (c_.AcceptWord(L"HELP"))
                flags |= 0x4000;
            else
                return flags;
        }
    }

    // MENUEX type and state values as MF_ flags.
    static uint32_t ExFlags(uint32_t type, uint32_t state) {
        // Keeps the type bits that mean the same in both forms, and the checked bit of the state.
        // Either of the two low state bits makes the item grayed: MFS_GRAYED, which is 3, becomes
        // 0x0001.
        uint32_t f = (type & (0x0800 | 0x0020 | 0x0040 | 0x4000)) | (state & 0x0008);
        if (state & 0x0003) f |= 0x0001;
        return f;
    }

    std::vector<MenuItem> MenuItems(bool extended, int depth) {
        // Nested popups recurse, so their depth must be bounded to protect the stack.
        if (depth > kMaxNesting) c_.Fail("menus nested too deeply");
        std::vector<MenuItem> items;
        c_.ExpectBegin();
        while (!c_.Closes()) {
            MenuItem item;
            if (c_.AcceptWord(L"MENUITEM")) {
                if (c_.AcceptWord(L"SEPARATOR")) {
                    // A separator has neither text nor id; the flag alone marks it.
                    item.flags = 0x0800;
                } else {
                    item.text = Text();
                    if (extended) {
                        uint32_t type = 0, state = 0;
                        // Fields may be left empty. After "Text",, the second comma is still
                        // ahead, so the id is skipped and the next test consumes that comma and
                        // reads the type.
                        if (c_.Accept(L",") && !c_.IsPunct(L",")) item.id = Int();
                        if (c_.Accept(L",") && !c_.IsPunct(L",")) type = static_cast<uint32_t>(c_.Expr());
                        if (c_.Accept(L",")) state = static_cast<uint32_t>(c_.Expr());
                        item.flags = ExFlags(type, state);
                    } else {
                        Comma();
                        item.id = Int();
                        item.flags = MenuOptions();
                    }
                }
            } else if (c_.AcceptWord(L"POPUP")) {
                item.text = Text();
                if (extended) {
                    uint32_t type = 0, state = 0;
                    if (c_.Accept(L",") && !c_.IsPunct(L",")) item.id = Int();
                    if (c_.Accept(L",") && !c_.IsPunct(L",")) type = static_cast<uint32_t>(c_.Expr());
                    if (c_.Accept(L",") && !c_.IsPunct(L",")) state = static_cast<uint32_t>(c_.Expr());
                    if (c_.Accept(L",")) Int();  // help id
                    item.flags = ExFlags(type, state);
                } else {
                    item.flags = MenuOptions();
                }
                // Marks the item as a popup in both forms; its entries follow in a block of their
                // own, read with the same rules.
                item.flags |= 0x0010;
                item.children = MenuItems(extended, depth + 1);
            } else {
                c_.Fail("expected MENUITEM or POPUP");
            }
            items.push_back(std::move(item));
        }
        return items;
    }

    Preprocessor& pp_;
    Cursor c_;
    Script& out_;
    // 0 until the script sets a language.
    uint16_t language_ = 0;
};

}  // namespace

// ---- entry point ---------------------------------------------------------------------------------------------------
bool ParseScript(const std::string& text, const std::string& path, const FileReader& reader, Script& out,
                 std::string& error) {
    // Two passes: the whole input is preprocessed first, then the statements are read from the
    // tokens. When either fails, out may already hold dependencies and resources found before the
    // error, so a caller should use it only after true.
    try {
        // Must outlive the parser, which refers to its tokens, macros and file names.
        Preprocessor pp(reader, out);
        pp.Run(text, path, 0);
        Parser parser(pp, out);
        parser.Run();
        return true;
    } catch (const ParseError& e) {
        error = e.what();
        return false;
    }
}

}  // namespace kdx::rc
