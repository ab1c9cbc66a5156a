/*
 * Reads a personnel file whole into memory, judges it by its first line, and wraps and unwraps the
 * JSON of the recover command. ReadImportFile comes first, and its text goes to
 * RecoverPersonsPayload only on kOk, since the other results leave the text empty. RecoverReplyRes
 * then reduces the server's reply to the word RecoverStarted judges.
 */
#include "manager/personnel/batch/PersonImport.h"

#include <cstdio>
#include <memory>

#include "common/SharedText.h"
#include "common/json/ZBJson.h"

ImportHeaderCheck ReadImportFile(const std::string& path, std::string* text) {
    text->clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return ImportHeaderCheck::kUnreadable;
    char block[8192];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        // Tested before appending, so exactly 16 MiB passes and one byte more is refused.
        if (text->size() + got > kImportFileMaxBytes) {
            text->clear();
            return ImportHeaderCheck::kTooLarge;
        }
        text->append(block, got);
    }
    std::string header = text->substr(0, text->find('\n'));
    if (!header.empty() && header.back() == '\r') header.pop_back();
    if (header.empty()) return text->clear(), ImportHeaderCheck::kEmpty;
    bool anyColumn = false;
    // A header of ",," has no named column and is refused; "a,,b" passes.
    for (const std::string& column : SplitString(header, ","))
        if (!column.empty()) anyColumn = true;
    if (!anyColumn) return text->clear(), ImportHeaderCheck::kNoColumns;
    return ImportHeaderCheck::kOk;
}

std::string RecoverPersonsPayload(bool overwrite, const std::string& fileText) {
    ZBJson json;
    json.addNumber("recover", overwrite ? 1 : 0);
    json.addString("personel_data", fileText);
    return json.writeBuffer();
}

std::string RecoverReplyRes(const char* reply, int replyLen) {
    ZBJson envelope(false);
    if (!reply || replyLen <= 0 || !envelope.parse(reply, static_cast<size_t>(replyLen))) return "?";
    const char* res = envelope.getString("res", "");
    return res ? res : "";
}
