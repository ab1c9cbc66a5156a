#pragma once
// A report table in memory (ZBList with its column header ZBHeader) and its
// CSV file.
//
// What callers can rely on:
// - Cells hold UTF-8 whatever their source: wide texts are converted when
//   set; 8-bit texts are taken as UTF-8 (callers convert texts of the ANSI
//   code page first). The wide flag only says which setter was used.
// - A table holds at most kMaxRows rows. A refused row leaves no last row,
//   so the cell setters that follow write nowhere (never into the row
//   before); RowsRefused counts them.
// - The CSV file is UTF-8 with a byte-order mark, CR LF line ends, one line
//   of titles and one line per row, every line with one field per column,
//   each field quoted as RFC 4180 wants (common/text/CsvField.h).
// Threads: a table belongs to one thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ZBListColumn {
    std::wstring title;
    int width = 0;  // display width; the CSV file does not use it
};

class ZBHeader {
public:
    std::vector<ZBListColumn>& Columns() { return columns_; }
    const std::vector<ZBListColumn>& Columns() const { return columns_; }
    void DeleteAllColumns() { columns_.clear(); }

private:
    std::vector<ZBListColumn> columns_;
};

struct ZBListCell {
    std::string text;  // UTF-8
    uint8_t wide = 1;  // 1: set from wide text
};

struct ZBListRow {
    std::vector<ZBListCell> cells;  // one per column that existed when the row was inserted
    uint32_t data = 0;
};

class ZBList {
public:
    // The row count up to which rows are accepted (one more fits).
    static constexpr size_t kMaxRows = 100000;

    // Inserts a column before position index (at or past the end: appends);
    // index -1 inserts nothing. The number of columns.
    int InsertColumn(int index, const wchar_t* title, int width);
    // Appends a column of width 80, whatever width says.
    int AppendColumn(const wchar_t* title, int width);
    // A row with one cell per column, the first holding firstCell; index -1
    // or the row count appends, 0..count-1 inserts before that row. The new
    // row count, or -1 (an index out of range, or the table is full).
    int InsertRow(int index, const wchar_t* firstCell, uint32_t data);
    int AppendRow(const wchar_t* firstCell, uint32_t data) { return InsertRow(-1, firstCell, data); }
    void DeleteAllRows();
    // Sets the cell of the last inserted row; nothing without one or for a
    // column the row does not have.
    void SetCellText(int column, std::wstring_view text);
    void SetCellText(int column, std::string_view utf8);

    ZBHeader& Header() { return header_; }
    const ZBHeader& Header() const { return header_; }
    size_t RowCount() const { return rows_.size(); }
    const ZBListRow& Row(size_t i) const { return rows_[i]; }
    size_t RowsRefused() const { return refused_; }

private:
    void SetCell(int column, std::string text, uint8_t wide);

    ZBHeader header_;
    std::vector<ZBListRow> rows_;
    long lastRow_ = -1;
    size_t refused_ = 0;
};

// The CSV text of a table (byte-order mark included).
std::string ReportCsvText(const ZBList& table);
// Writes the table to a new file at path; a file of that name is never
// replaced. Nothing is left behind when the file cannot be written.
enum class CsvWrite { kWritten, kNameTaken, kFailed };
CsvWrite WriteReportCsvFile(const ZBList& table, const std::string& path);
