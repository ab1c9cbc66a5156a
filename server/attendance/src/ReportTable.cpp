/*
 * Keeps a report as columns and rows in memory and turns it into a CSV file. Columns have to be
 * set up first, because a row gets its cells from the column count at the moment it is inserted.
 * InsertRow makes the new row the current one, and the cell setters then write to that row only.
 * The file writer renders the whole table to text before it writes the first byte.
 */
#include "server/attendance/ReportTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/text/CsvField.h"
#include "platform/base/codepage.h"

int ZBList::InsertColumn(int index, const wchar_t* title, int width) {
    auto& columns = header_.Columns();
    // -1 inserts nothing and just returns the column count, while a lower index appends; an index
    // past the end is clamped to it.
    if (index == -1) return int(columns.size());
    const size_t at = index < 0 ? columns.size() : std::min(size_t(index), columns.size());
    columns.insert(columns.begin() + long(at), ZBListColumn{title ? title : L"", width});
    return int(columns.size());
}

int ZBList::AppendColumn(const wchar_t* title, int /*width*/) {
    // The width passed in is ignored; an appended column is always 80 wide.
    return InsertColumn(int(header_.Columns().size()), title, 80);
}

int ZBList::InsertRow(int index, const wchar_t* firstCell, uint32_t data) {
    if (rows_.size() > kMaxRows || index < -1 || (index >= 0 && size_t(index) > rows_.size())) {
        if (rows_.size() > kMaxRows) ++refused_;
        // With no current row, the SetCell calls that follow do nothing, so a refused row's texts
        // cannot overwrite the row before it. Only a full table counts in refused_, not a bad
        // index.
        lastRow_ = -1;
        return -1;
    }
    ZBListRow row;
    row.data = data;
    row.cells.resize(header_.Columns().size());
    const size_t at = index < 0 ? rows_.size() : size_t(index);
    rows_.insert(rows_.begin() + long(at), std::move(row));
    lastRow_ = long(at);
    if (firstCell) SetCellText(0, std::wstring_view(firstCell));
    // The result is the new row count, not the row's index: inserting at 0 into three rows returns
    // 4.
    return int(rows_.size());
}

void ZBList::DeleteAllRows() {
    rows_.clear();
    lastRow_ = -1;
}

void ZBList::SetCell(int column, std::string text, uint8_t wide) {
    if (lastRow_ < 0 || column < 0) return;
    ZBListRow& row = rows_[size_t(lastRow_)];
    if (size_t(column) >= row.cells.size() || size_t(column) >= header_.Columns().size()) return;
    row.cells[size_t(column)] = {std::move(text), wide};
}

void ZBList::SetCellText(int column, std::wstring_view text) { SetCell(column, kdx::WideToUtf8(text), 1); }

void ZBList::SetCellText(int column, std::string_view utf8) { SetCell(column, std::string(utf8), 0); }

std::string ReportCsvText(const ZBList& table) {
    const auto& columns = table.Header().Columns();
    std::string out = "\xEF\xBB\xBF";
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c) out += ',';
        out += kdx::CsvField(kdx::WideToUtf8(columns[c].title));
    }
    out += "\r\n";
    for (size_t r = 0; r < table.RowCount(); ++r) {
        const ZBListRow& row = table.Row(r);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c) out += ',';
            // A row inserted before a later column has fewer cells; the commas are still written,
            // so its line keeps as many fields as the header.
            if (c < row.cells.size()) out += kdx::CsvField(row.cells[c].text);
        }
        out += "\r\n";
    }
    return out;
}

CsvWrite WriteReportCsvFile(const ZBList& table, const std::string& path) {
    // The name is taken first, so that no other report's file is replaced;
    // the reports hold personal data: readable by the server's user only.
    // The file lives only until the mail is sent, so it is written straight
    // into the new name, without a flush to the disk.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? CsvWrite::kNameTaken : CsvWrite::kFailed;
    const std::string text = ReportCsvText(table);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is simply repeated; a short write advances done and the loop sends
        // the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // close can still report a write error, so its result counts too. After a failure the partial
    // file is removed, which also frees the name for another try.
    if (::close(fd) == 0 && done == text.size()) return CsvWrite::kWritten;
    ::unlink(path.c_str());
    return CsvWrite::kFailed;
}
