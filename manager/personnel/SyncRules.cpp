/*
 * Turns persons into what a door station is sent and reduces its answer to one outcome.
 * BuildSyncLists sorts the rows into comma-separated lists or refusal rows, the body functions
 * wrap lists or file bytes as JSON text, and ReadSyncReply hands the reply's text to
 * SyncOutcomeOf. Nothing is kept between calls, so the delete mode used for the lists must also be
 * given to SyncPersonsBody, which otherwise writes the empty lists and leaves out the filled ones.
 */
#include "manager/personnel/SyncRules.h"

#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "platform/base/codepage.h"

namespace {
constexpr size_t kCardBytes = 23;
constexpr size_t kUserIdBytes = 64;

std::wstring CardRow(const SyncWords& words, const PERSONEL_INFO& p) { return words.cardNumber + L":" + p.card_num; }
}  // namespace

SyncLists BuildSyncLists(const std::vector<const PERSONEL_INFO*>& rows, bool deleteMode, uint32_t model,
                         const SyncWords& words) {
    SyncLists out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool last = i + 1 == rows.size();
        // An item that is dropped takes its comma with it, so no double comma arises. Numbers 7,
        // 8, 9 give "7,8,9"; with 8 refused they give "7,9".
        auto add = [last](std::string& list, const std::string& item, size_t limit) {
            if (item.empty() || item.size() > limit) return;
            list += item;
            if (!last) list += ',';
        };
        const PERSONEL_INFO* p = rows[i];
        if (!p) {
            continue;
        } else if (deleteMode) {
            // The limits count bytes after the conversion, and each list is tested on its own: a
            // person with an overlong card number can still appear by user id.
            add(out.cardNumbers, kdx::ToNarrow(p->card_num), kCardBytes);
            add(out.userIds, kdx::ToNarrow(p->user_id), kUserIdBytes);
        } else if (ModelTakesEveryPerson(model)) {
            add(out.uuids, std::to_string(p->id), SIZE_MAX);
        } else if (p->name.empty()) {
            out.refusals.push_back(CardRow(words, *p) + L"  " + words.nameEmpty);
        } else if (p->card_type == 0) {
            add(out.uuids, std::to_string(p->id), SIZE_MAX);
        } else {
            out.refusals.push_back(CardRow(words, *p) + L"  " + words.notSent + L"(" +
                                   (p->card_type == 1 ? words.icCard : words.otherCard) + L")");
        }
    }
    return out;
}

std::string SyncSchedulesBody(uint32_t deviceId) {
    ZBJson j;
    j.addNumber("id", static_cast<int>(deviceId));
    return j.writeBuffer();
}

std::string SyncPersonsBody(uint32_t deviceId, bool deleteMode, const SyncLists& lists, int syncGroup) {
    ZBJson j;
    j.addNumber("id", static_cast<int>(deviceId));
    j.addNumber("data_type", 1);
    j.addString("card_number_list", deleteMode ? lists.cardNumbers : std::string());
    j.addString("uuid_list", deleteMode ? std::string() : lists.uuids);
    j.addString("user_id_list", deleteMode ? lists.userIds : std::string());
    j.addNumber("sync_group", syncGroup);
    return j.writeBuffer();
}

std::string SyncSecFileBody(uint32_t deviceId, const std::string& fileBytes, const std::string& password) {
    ZBJson j;
    j.addNumber("id", static_cast<int>(deviceId));
    j.addNumber("data_type", 2);
    // A JSON string cannot carry arbitrary bytes, hence base64. The size below counts the raw
    // bytes: 5 bytes become 8 characters but are sent as 5.
    j.addString("sec_data", kdx::crypto::Base64Encode(fileBytes.data(), fileBytes.size()));
    j.addNumber("sec_data_size", static_cast<int>(fileBytes.size()));
    j.addString("import_pw", password);
    return j.writeBuffer();
}

SyncOutcome SyncOutcomeOf(const std::string& res) {
    if (res.empty()) return SyncOutcome::kSucceeded;
    if (res == "invalid auth") return SyncOutcome::kInvalidAuth;
    if (res == "no center mode") return SyncOutcome::kNoCentreMode;
    if (res == "wait_for_response") return SyncOutcome::kWaitForAnswer;
    if (res.size() >= 10 && res.find("Successful") != std::string::npos) return SyncOutcome::kSucceeded;
    // Has to come before the general ResCode test, which a zero code would match too.
    // "<ResCode>5</ResCode>" falls through to kFailed.
    if (res.find("<ResCode>0</ResCode>") != std::string::npos) return SyncOutcome::kSucceeded;
    // A failure the station's row must show: left out, the synchronisation
    // looked as if it had reached every station.
    if (res == "connect failed" || res.find("<ResCode>") != std::string::npos) return SyncOutcome::kFailed;
    return SyncOutcome::kNoRow;
}

SyncOutcome ReadSyncReply(int callResult, const char* reply, int replyLen) {
    if (callResult < 0) return SyncOutcome::kTransport;
    ZBJson j(false);
    // A missing or unreadable reply ends as kSucceeded, because the empty text does.
    if (!reply || replyLen <= 0 || !j.parse(reply, static_cast<size_t>(replyLen))) return SyncOutcomeOf("");
    return SyncOutcomeOf(j.getString("sync_res", ""));
}
