#pragma once
// Comma-separated text files in the ANSI code page, with the line ends of
// the original platform's text mode: a line end is written as CR LF and CR LF
// reads back as LF. Write adds no separators: the caller writes them as part
// of the text, quoting fields that need it with Quote (RFC 4180).
//
// Reading: Read gives one field at a time (0: a "," followed, 1: the record
// ended, -1: nothing left). A field in double quotes may hold commas, line
// ends and doubled quotes. An unquoted field longer than 1,024 bytes comes in
// pieces of 1,024 bytes; a quoted one may be up to 4,096 bytes (longer, or
// without its closing quote, answers -1). The last field or line of a file
// without a final line end is returned like any other.
#include <cstdio>

#include "ZBFC/ZBString.h"

class ZBCsvFile {
public:
    static constexpr int kFieldBytes = 1024;

    ZBCsvFile();
    ZBCsvFile(const ZBCsvFile&) = default;  // both then hold the same file and buffer; destroy one
    ZBCsvFile& operator=(const ZBCsvFile&) = default;
    ~ZBCsvFile();

    // mode 0 writes (the file is emptied), 1 reads, 2 appends; 1 on success.
    BOOL Open(const wchar_t* path, int mode);
    void Close();
    // 0 when the text has more than 2,048 characters; else the bytes of its
    // conversion (line ends counted as LF).
    int Write(const wchar_t* text);
    int Read(ZBString& field);
    ZBString ReadLine();  // without its LF; empty at the end of the file
    int IsEndl() const { return endl_; }

    // The field as it must stand in a record: in double quotes, with its
    // quotes doubled, when it holds a comma, a quote or a line end.
    static ZBString Quote(const wchar_t* field);

private:
    int GetByte();  // CR LF as LF; EOF at the end

    char* buffer_;
    int bufferSize_;
    FILE* file_;
    int endl_;
};
