#pragma once
// The person import: the header check of a personnel file and the payload of
// the recover command (32), which hands the whole file to the server. The
// server reports its progress as "import_progress" events into the proxy.
//
// Stateless; any thread.
#include <cstddef>
#include <string>

// Files above this size are not sent (the server's request limit is far
// below any file of persons that fits a station).
inline constexpr size_t kImportFileMaxBytes = 16u << 20;
// Longest chosen file name (characters) the import takes.
inline constexpr size_t kImportFileNameMaxChars = 64;

enum class ImportHeaderCheck { kOk, kUnreadable, kEmpty, kNoColumns, kTooLarge };
// Reads the file's first line: unreadable, empty (1-0-684), no column
// (1-0-461), or too large to send. On kOk, *text holds the whole file.
ImportHeaderCheck ReadImportFile(const std::string& path, std::string* text);
std::string RecoverPersonsPayload(bool overwrite, const std::string& fileText);
// "" when the server started the import, "busying" while one runs, else the
// server's "res" (a reply that does not parse reads as "?").
std::string RecoverReplyRes(const char* reply, int replyLen);
// Whether the server took the import: "" as older servers answer, "ok" as
// this system's server answers. The dialog then follows the progress.
inline bool RecoverStarted(const std::string& res) { return res.empty() || res == "ok"; }
