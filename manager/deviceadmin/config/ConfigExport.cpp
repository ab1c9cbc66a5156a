/*
 * Saves selected parts of the server's configuration to one compressed file and plays such a file
 * back. ExportConfig fetches each part through link_, collects the sections in a CfgContentWriter,
 * stages the result in a temporary file and encodes that into the target. ImportConfig decodes and
 * parses the file, then turns each section into commands or data imports sent over the same link.
 * ProxyCfgLink is the link to a server: it calls server_ or the network client and copies the
 * answers into vectors. Person records come instead from a process-wide source that has to be set
 * with SetCfgPersonSource first; without one the list is empty.
 */
#include "manager/deviceadmin/config/ConfigExport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <cjson/cJSON.h>

#include "common/json/ZBJson.h"
#include "manager/deviceadmin/config/KdxCfgFile.h"
#include "manager/deviceadmin/config/Lzss.h"
#include "manager/shell/EntranceGuardServer.h"
#include "netclient/NQNetClient.h"

namespace {

constexpr int kCmdGetDevices = 5;
constexpr int kCmdGetWorkShifts = 13;
constexpr int kCmdImportConfig = 30;
constexpr int kCmdGetUsers = 34;
constexpr int kTransferFailure = -3;
constexpr size_t kGroupBuffer = 3800;
constexpr size_t kMailBuffer = 12800;
// Room for the typed calls' fixed-size answers (the largest, holidays, is
// 49,044 bytes).
constexpr size_t kBlockBuffer = 64 * 1024;
constexpr size_t kMaxPath = 260;

// Guards g_personSource, both when it is replaced and for as long as it runs.
std::mutex g_personMutex;
CfgPersonSource g_personSource;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Tries an object first and then an array, since each has its own parser class. The parsed values
// are thrown away.
bool ParsesAsJson(const std::string& text) {
    ZBJson obj(false);
    if (obj.parse(text.c_str(), text.size())) return true;
    ZBJsonArray arr(false);
    return arr.parse(text.c_str(), text.size());
}

// The members of a device item that hold station, web and door secrets.
constexpr const char* kDeviceSecretKeys[] = {"rtsp_password", "web_password", "doorpinpassword", "doorpinpassword2"};

// Walks objects and arrays to any depth. A listed key is replaced whatever the type of its value,
// and a missing key is not added. The replacing is finished before the walk over the children
// starts, because it frees the old nodes and the walk must not hold one of them.
void BlankSecrets(cJSON* node) {
    if (!node) return;
    if (cJSON_IsObject(node)) {
        for (const char* key : kDeviceSecretKeys)
            if (cJSON_GetObjectItemCaseSensitive(node, key))
                cJSON_ReplaceItemInObjectCaseSensitive(node, key, cJSON_CreateString(""));
    }
    for (cJSON* child = node->child; child; child = child->next) BlankSecrets(child);
}

}  // namespace

// Text that does not parse gives an empty result, so the input is never passed on unchanged. The
// output is printed again from the tree and loses the input's spacing.
std::string StripDeviceSecrets(const std::string& deviceText) {
    cJSON* root = cJSON_ParseWithLength(deviceText.c_str(), deviceText.size());
    if (!root) return "";
    BlankSecrets(root);
    char* printed = cJSON_PrintUnformatted(root);
    std::string out = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(root);
    return out;
}

namespace {

// fread returns 0 both at the end and on an error, so only ferror tells them apart. On false, out
// holds what was read up to then.
bool ReadWhole(FILE* f, std::vector<uint8_t>* out) {
    out->clear();
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + got);
    return !std::ferror(f);
}

// Takes ownership of body and releases it whatever the length. Callers therefore pass length 0
// after a failed call, which gives an empty result and still frees the buffer.
std::vector<uint8_t> TakeBody(char* body, int length) {
    std::vector<uint8_t> out;
    if (body && length > 0) out.assign(body, body + length);
    NQNET_FreeBuffer(body);
    return out;
}

}  // namespace

void SetCfgPersonSource(CfgPersonSource source) {
    std::lock_guard lock(g_personMutex);
    g_personSource = std::move(source);
}

// The return code and the text are independent: a missing reply, or one that is not JSON, leaves
// the text empty while the code is passed on as it came. This reply is released with delete[],
// unlike the bodies that go through TakeBody.
int ProxyCfgLink::Command(int cmd, const std::string& data, std::string* dataText) {
    char* reply = nullptr;
    int len = 0;
    const int rc = server_->SendCommand(cmd, data.c_str(), &reply, &len);
    dataText->clear();
    if (reply) {
        ZBJson json(false);
        if (json.parse(reply, static_cast<size_t>(len))) *dataText = json.getString("data", "");
        delete[] reply;
    }
    return rc;
}

// The source runs with the lock held, so it must not call SetCfgPersonSource: the mutex is not
// recursive.
void ProxyCfgLink::Persons(std::vector<uint8_t>* records) {
    records->clear();
    std::lock_guard lock(g_personMutex);
    if (g_personSource) g_personSource(records);
}

int ProxyCfgLink::Groups(std::vector<uint8_t>* records) {
    records->assign(kGroupBuffer, 0);
    int len = static_cast<int>(kGroupBuffer);
    const int rc = server_->GetPersonGroup(reinterpret_cast<char*>(records->data()), &len);
    // The reported length is clamped to the buffer, so 4000 would give 3800 bytes and a negative
    // one none.
    records->resize(rc < 0 ? 0 : static_cast<size_t>(std::clamp(len, 0, static_cast<int>(kGroupBuffer))));
    return rc;
}

// The answers come in two ways. Fixed-size ones are written into buf and trimmed at the end; the
// others arrive in a buffer allocated by the call, go through TakeBody and return at once. Index 1
// has no case here because ExportConfig fetches that block with a command. An index without a case
// returns -1 and leaves out alone.
int ProxyCfgLink::AttendanceBlock(size_t index, std::vector<uint8_t>* out) {
    const std::string host = server_->HostA();
    const int port = server_->Port();
    const char* cookie = server_->Cookie().c_str();
    std::vector<uint8_t> buf(index == 10 ? kMailBuffer : kBlockBuffer, 0);
    char* b = reinterpret_cast<char*>(buf.data());
    int len = static_cast<int>(buf.size());
    char* body = nullptr;
    int rc = 0;
    switch (index) {
    case 0: rc = server_->GetTimeFrame(b, &len); break;
    case 2:
        rc = server_->GetPersonSchedule(&body, &len);
        *out = TakeBody(body, rc < 0 ? 0 : len);
        return rc;
    case 3: rc = NQNET_EGServerGetHolidayEx(host.c_str(), port, cookie, 0, b, len, &len); break;
    case 4:
        rc = NQNET_EGServerGetSuppleAttend(host.c_str(), port, cookie, 0, &body, &len);
        *out = TakeBody(body, rc < 0 ? 0 : len);
        return rc;
    case 5: rc = server_->GetLeaveCategory(b, &len); break;
    case 6:
        rc = NQNET_EGServerGetLeaveRecord(host.c_str(), port, cookie, 0, &body, &len);
        *out = TakeBody(body, rc < 0 ? 0 : len);
        return rc;
    case 7:
        rc = server_->GetSpecialSchedule(&body, &len);
        *out = TakeBody(body, rc < 0 ? 0 : len);
        return rc;
    case 8:
        rc = NQNET_EGServerGetOvertimeRecord(host.c_str(), port, cookie, 0, &body, &len);
        *out = TakeBody(body, rc < 0 ? 0 : len);
        return rc;
    // The block is the raw memory of the structure, so a change to its layout changes what the
    // file holds.
    case 9: {
        SMTP_SERVER_UNIT smtp{};
        rc = server_->GetSmtpServer(&smtp);
        const auto* p = reinterpret_cast<const uint8_t*>(&smtp);
        out->assign(p, p + sizeof smtp);
        return rc;
    }
    case 10: rc = server_->GetRecentEmailAddr(b, &len); break;
    case 11: rc = server_->GetHolidaySchedule(b, &len); break;
    case 12: rc = server_->GetValidCardSchedule(b, &len); break;
    case 13: rc = server_->GetReportSchedule(b, &len); break;
    default: return -1;
    }
    // A failed call may leave len at the full buffer size; zero keeps the unused buffer from being
    // returned as data.
    if (rc < 0) len = 0;
    buf.resize(static_cast<size_t>(std::clamp(len, 0, static_cast<int>(buf.size()))));
    *out = std::move(buf);
    return rc;
}

int ProxyCfgLink::Logs(std::vector<uint8_t>* out) {
    char* body = nullptr;
    int len = 0;
    // Only 0 counts as success here, while the other calls take any value that is not negative;
    // ExportConfig tests the result in the same way.
    const int rc = server_->SelectLog(0, 0, 20160000, 20991231, &body, &len);
    *out = TakeBody(body, rc == 0 ? len : 0);
    return rc;
}

int ProxyCfgLink::ImportData(uint32_t kind, std::span<const uint8_t> data) {
    return NQNET_EGServerImportData(server_->HostA().c_str(), server_->Port(), server_->Cookie().c_str(),
                                    static_cast<int>(kind), reinterpret_cast<const char*>(data.data()),
                                    static_cast<int>(data.size()), server_->Server().Field37 ? 1 : 0);
}

// Everything is fetched before the target is opened, so a failed fetch leaves an older file at
// that path untouched. From the opening on, the old content is gone and a failure removes the
// file.
bool CConfigExport::ExportConfig(const std::string& path, uint32_t selection) {
    if (path.empty() || path.size() > kMaxPath) return false;
    const std::string temp = path + ".temp";
    CfgContentWriter w(version_);
    std::string text;
    if (selection & kCfgSelOperators) {
        // Unlike the device list below, a failed operator list ends the export.
        if (link_->Command(kCmdGetUsers, "", &text) < 0) return false;
        w.AddText(kCfgSectOperators, text);
    }
    Progress(10);
    if (selection & kCfgSelDevices) {
        // A device list that cannot be fetched is left out, not a failure.
        // The server hands station secrets to operators who may see them; a
        // file on disk never carries them in the clear.
        if (link_->Command(kCmdGetDevices, "", &text) >= 0 && ParsesAsJson(text))
            w.AddText(kCfgSectDevices, StripDeviceSecrets(text));
    }
    Progress(30);
    if (selection & kCfgSelPersonnel) {
        std::vector<uint8_t> persons, groups;
        link_->Persons(&persons);
        // Drops an incomplete record at the end: two records and 5 bytes become two records.
        persons.resize(persons.size() / kCfgPersonRecordSize * kCfgPersonRecordSize);
        // Too many groups fail the export instead of being cut off.
        if (link_->Groups(&groups) < 0 || groups.size() > kCfgMaxGroups * kCfgGroupRecordSize) return false;
        w.AddPersonnel(persons, groups);
    }
    Progress(50);
    // The attendance blocks are also written when only personnel or only logs are selected.
    if (selection & (kCfgSelPersonnel | kCfgSelAttendance | kCfgSelLogs)) {
        std::vector<std::vector<uint8_t>> blocks(kCfgAttendanceBlocks);
        for (size_t b = 0; b < kCfgAttendanceBlocks; b++) {
            // Block 1 comes as text from a command, the others as binary data. One failed block
            // fails the whole export.
            if (b == 1) {
                if (link_->Command(kCmdGetWorkShifts, "", &text) < 0) return false;
                blocks[b].assign(text.begin(), text.end());
            } else if (link_->AttendanceBlock(b, &blocks[b]) < 0) {
                return false;
            }
        }
        w.AddAttendance(blocks);
    }
    Progress(70);
    if (selection & kCfgSelLogs) {
        std::vector<uint8_t> logs;
        if (link_->Logs(&logs) != 0) return false;
        w.AddLogs(logs);
    }
    Progress(90);
    // Staged in "<path>.temp" so the count is final before compression.
    const std::vector<uint8_t> content = w.Finish();
    {
        // Opened for writing and reading, since the same stream is rewound and handed to the
        // encoder.
        File t(std::fopen(temp.c_str(), "w+b"));
        if (!t || std::fwrite(content.data(), 1, content.size(), t.get()) != content.size()) {
            std::remove(temp.c_str());
            return false;
        }
        File target(std::fopen(path.c_str(), "wb"));
        // The encoder receives the target with eight zero bytes already written at its start.
        const uint8_t zero[8] = {};
        bool ok = target && std::fwrite(zero, 1, 8, target.get()) == 8;
        std::rewind(t.get());
        // release() passes the staged stream to the encoder, and t no longer closes it. If the
        // eight bytes could not be written, the call is skipped and t still owns the stream.
        ok = ok && LzssEncode(t.release(), target.get()) == 0;
        // FileCloser ignores the result of fclose, so a full disk has to be noticed here, while it
        // can still turn ok to false.
        ok = ok && std::fflush(target.get()) == 0;
        // Closed before the removal below, which some systems refuse for an open file.
        target.reset();
        std::remove(temp.c_str());
        if (!ok) {
            std::remove(path.c_str());
            return false;
        }
    }
    Progress(100);
    return true;
}

// Steps are sent as they are planned and none is undone, so a false result can mean that part of
// the file has been imported.
bool CConfigExport::ImportConfig(const std::string& path, uint32_t selection) {
    if (path.empty() || path.size() > kMaxPath) return false;
    std::vector<uint8_t> file, content;
    {
        File f(std::fopen(path.c_str(), "rb"));
        if (!f || !ReadWhole(f.get(), &file)) return false;
    }
    if (CfgContentFromFile(file, &content) != CfgReadError::None) return false;
    {
        File t(std::fopen((path + ".temp").c_str(), "wb"));
        if (t) std::fwrite(content.data(), 1, content.size(), t.get());
    }
    CfgContent parsed;
    const bool whole = ParseCfgContent(content, &parsed);
    // A whole file without sections is a success with nothing to do. A damaged one goes on and
    // ends with false at the last return.
    if (parsed.sectionCount < 1 && whole) return true;
    // The count is unsigned and the progress range is an int: 0xFFFFFFFF becomes 2147483647.
    const int end = static_cast<int>(std::min<uint32_t>(parsed.sectionCount, 0x7FFFFFFF));
    Progress(0, end);
    // Sections before a damaged one are still imported, as they would be
    // when read one at a time.
    int done = 0;
    for (const CfgSection& sec : parsed.sections) {
        // Each section is planned in a copy that holds only that section, so a section that cannot
        // be planned stops the import only after the earlier ones were sent.
        CfgContent one = parsed;
        one.sections = {sec};
        std::vector<CfgImportStep> steps;
        if (!PlanCfgImport(one, selection, &steps)) return false;
        for (const CfgImportStep& s : steps) {
            int rc;
            if (s.kind == CfgImportStep::Command) {
                ZBJson req(true);
                req.addString("type", s.commandType);
                req.addString("data", std::string(s.data.begin(), s.data.end()));
                std::string ignored;
                rc = link_->Command(kCmdImportConfig, req.writeBuffer(), &ignored);
            } else {
                rc = link_->ImportData(s.importKind, s.data);
            }
            // Only this code ends the import; after any other result the next step is still sent.
            if (rc == kTransferFailure) return false;
        }
        // Counts sections, not steps, so one that the selection leaves without steps moves the
        // progress too.
        Progress(++done, end);
    }
    return whole;
}
