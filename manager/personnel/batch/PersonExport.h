#pragma once
// The client's CSV exports: the personnel file (which the person import reads
// back) and the list files of the attendance and device log panes, and the
// export file name.
//
// Fields that hold a comma, a double quote or a line break are quoted
// (common/text/CsvField.h), so a name with a comma keeps its columns; other
// fields stand as they are, as readers of the unquoted form expect.
//
// Stateless; any thread.
#include <ctime>
#include <string>
#include <vector>

#include "common/records/PersonelUnit.h"

// The personnel file's header line, with its "\n".
extern const char kPersonelCsvHeader[];
// A person line shorter than this, "\n" included.
inline constexpr size_t kPersonelLineMaxBytes = 4095;
// A list cell or header line longer than this is left out.
inline constexpr size_t kListCellMaxChars = 2048;

// One personnel line of p, "\n" at its end.
std::string PersonelCsvLine(const PERSONEL_UNIT& p);
// The header of a list file: every title followed by ",", then "\n".
std::string ListCsvHeader(const std::vector<std::string>& titles);
// One row of a list file: the cells joined with ",", then "\n".
std::string ListCsvLine(const std::vector<std::string>& cells);

// "<folder>\<prefix>_yyyymmdd_hhmmss<ext>": the prefix reduced to one safe
// file name component (path separators and the characters no file name may
// hold become "-").
std::wstring ExportFileName(const std::wstring& folder, const std::wstring& prefix, const std::tm& local,
                            const std::wstring& ext);
// The folder part of a path (before the last "\" or "/"); empty without one.
std::wstring ExportFolderOf(const std::wstring& path);
