/*
 * Reads and writes comma-separated text in the system's ANSI code page and exchanges wide strings
 * with the caller. Open has to succeed before anything else works. Write expands line ends to CR
 * LF and GetByte folds them back for Read and ReadLine. Read delivers a field per call and answers
 * 0 when more follows on the line, 1 at the line's end and -1 at end of file or on failure. Write
 * does not quote, so pass fields through Quote first.
 */
#include "ZBFC/ZBCsvFile.h"

#include <cwchar>
#include <string>

#include "common/text/CsvField.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace {
constexpr int kMaxPathChars = 258;
}  // namespace

ZBCsvFile::ZBCsvFile() : buffer_(nullptr), bufferSize_(4096), file_(nullptr), endl_(0) {}

ZBCsvFile::~ZBCsvFile() {
    Close();
    delete[] buffer_;
}

BOOL ZBCsvFile::Open(const wchar_t* path, int mode) {
    // Closes the current file even when the new path or mode is then refused.
    Close();
    if (!path || wcslen(path) > kMaxPathChars) return FALSE;
    // The text mode's line ends are done here, so the file is opened binary.
    const char* how = mode == 0 ? "wb" : mode == 1 ? "rb" : mode == 2 ? "ab" : nullptr;
    if (!how) return FALSE;
    file_ = std::fopen(kdx::MapPath(path).c_str(), how);
    if (!file_) return FALSE;
    delete[] buffer_;
    buffer_ = new char[bufferSize_];
    return TRUE;
}

void ZBCsvFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int ZBCsvFile::Write(const wchar_t* text) {
    if (!file_ || !text) return 0;
    const int chars = static_cast<int>(wcslen(text));
    // With a bufferSize_ of 4096, 2048 characters pass (4095) and 2049 are refused (4097) with
    // nothing written.
    if (2 * chars - 1 > bufferSize_) return 0;
    // Converted whole: a multi-byte code page (UTF-8) may need more bytes
    // than the buffer the original converted into, and nothing may be lost.
    const std::string bytes = kdx::ToNarrow(std::wstring_view(text, chars), CP_ACP);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) return 0;
    // The added carriage returns are not counted: "ab" and a newline put four bytes in the file
    // and return 3.
    return static_cast<int>(bytes.size());
}

int ZBCsvFile::GetByte() {
    const int c = std::fgetc(file_);
    if (c != '\r') return c;
    const int next = std::fgetc(file_);
    if (next == '\n') return '\n';
    // A lone carriage return is kept as data, so the byte read ahead goes back for the next call.
    if (next != EOF) std::ungetc(next, file_);
    return c;
}

int ZBCsvFile::Read(ZBString& field) {
    if (!file_) return -1;
    std::string bytes;
    int c = GetByte();
    if (c == EOF) return -1;
    int answer;
    if (c == '"') {
        for (;;) {
            c = GetByte();
            if (c == EOF) return -1;  // no closing quote
            if (c == '"') {
                c = GetByte();
                // A doubled quote stands for one quote: "a""b", yields a"b with answer 0.
                if (c != '"') break;  // the closing quote
            }
            bytes += static_cast<char>(c);
            if (static_cast<int>(bytes.size()) > bufferSize_) return -1;
        }
        // Anything between the closing quote and the separator is kept, as
        // a lenient reader does.
        while (c != ',' && c != '\n' && c != EOF && static_cast<int>(bytes.size()) < bufferSize_) {
            bytes += static_cast<char>(c);
            c = GetByte();
        }
        answer = c == ',' ? 0 : 1;
    } else {
        answer = 0;
        for (;;) {
            if (c == ',') break;
            if (c == '\n' || c == EOF) {
                answer = 1;
                break;
            }
            bytes += static_cast<char>(c);
            if (static_cast<int>(bytes.size()) == kFieldBytes) break;  // the rest is the next field
            c = GetByte();
        }
    }
    // The caller's field is assigned here alone, so an answer of -1 leaves it unchanged.
    field = kdx::ToWide(bytes, CP_ACP).c_str();
    return answer;
}

ZBString ZBCsvFile::ReadLine() {
    if (!file_) return ZBString();
    std::string bytes;
    for (;;) {
        const int c = GetByte();
        // An empty line, the end of the file and a closed file give the same empty string.
        if (c == '\n' || c == EOF) break;
        bytes += static_cast<char>(c);
        if (static_cast<int>(bytes.size()) == kFieldBytes) break;
    }
    return ZBString(kdx::ToWide(bytes, CP_ACP).c_str());
}

ZBString ZBCsvFile::Quote(const wchar_t* field) {
    if (!field) return ZBString();
    return ZBString(kdx::CsvField(std::wstring_view(field)).c_str());
}
