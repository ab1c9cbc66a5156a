/*
 * Builds the texts sent for opening a door and turns the reply into a message for the operator.
 * The server path runs from OpenDoorRequest through ReadOpenDoorReply to OpenDoorMessage, with
 * DoorTexts supplying the wording so that the message logic does not depend on the language
 * object. The forced-opening path builds a small XML document directly, and ValidHoldTime checks
 * the typed seconds for it.
 */
#include "manager/devices/liveview/DoorCommands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/CLanguage.h"
#include "common/json/ZBJson.h"
#include "manager/controls/XmlDocument.h"

namespace liveview {

// Returns a reference, so callers read and write the same flag.
int& DoorBusy() {
    static int busy = 0;  // user-interface thread only
    return busy;
}

std::string OpenDoorRequest(uint32_t deviceId, int doorIndex) {
    ZBJson json;
    json.addNumber("id", static_cast<int>(deviceId));
    json.addNumber("door_index", doorIndex);
    const char* text = json.writeBuffer();
    return text ? text : "";
}

// Unreadable input keeps the defaults, and result -1 then ends in the general failure text of
// OpenDoorMessage. A reply that parses but lacks a field gets the same default for that field.
OpenDoorReply ReadOpenDoorReply(const char* reply, size_t length) {
    OpenDoorReply out;
    if (!reply || length == 0 || length > kMaxReply) return out;
    ZBJson json(false);
    if (!json.parse(reply, length)) return out;
    out.result = json.getNumber("open_door_res", -1);
    out.lock = json.getNumber("lock_duration", 5);
    return out;
}

DoorTexts DoorTexts::FromLanguage() {
    return {[](uint32_t id) { return CLanguage::instance()->TranslateString(id); },
            [](uint32_t id) { return CLanguage::instance()->TranslatePublicString(id); }};
}

std::wstring FillNumber(const std::wstring& text, int value) {
    const size_t at = text.find(L"%d");
    if (at == std::wstring::npos) return text;
    // Skips the two characters of the placeholder: "Wait %d s" with 30 becomes "Wait 30 s". A
    // second placeholder stays as it is.
    return text.substr(0, at) + std::to_wstring(value) + text.substr(at + 2);
}

std::wstring OpenDoorMessage(const OpenDoorReply& reply, int model, const DoorTexts& texts) {
    switch (reply.result) {
    case 0: return texts.program(638);
    case -16: return FillNumber(texts.publicText(100122), reply.lock);
    case -18: return texts.publicText(100123);
    case -14:
    case -11:
    case -19: {
        const uint32_t id = reply.result == -14 ? 100121 : reply.result == -11 ? 100080 : 100124;
        std::wstring text = texts.publicText(id);
        // Result -14 on model 6 with lock 30 gives text 100121 followed by text 100125 in
        // brackets, its placeholder filled with 30.
        if (model == 6 || model == 7 || model == 8)
            text += L"(" + FillNumber(texts.publicText(100125), reply.lock) + L")";
        return text;
    }
    default: return texts.program(637);
    }
}

namespace {

std::string Serialize(XmlDocument& doc) {
    char* text = nullptr;
    const int n = doc.Serialize(&text);
    if (n <= 0 || !text) return {};
    // The buffer is now owned here and is freed even if building the string throws.
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return std::string(text, static_cast<size_t>(n));
}

XmlNode* ForcedOpeningModule(XmlDocument& doc) {
    XmlNode* root = doc.AddElement(nullptr, "Device");
    return doc.AddElement(root, "Module_Forced_Opening");
}

}  // namespace

std::string ForcedOpeningXml(int door, int holdSeconds, const std::tm& now) {
    char when[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
    // 2024-01.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    XmlDocument doc;
    XmlNode* module = ForcedOpeningModule(doc);
    // Door 1 uses the second set of element names; any other value falls back to the first.
    const bool second = door == 1;
    doc.AddElement(module, second ? "P15455" : "P15429", XmlNode::kText, "1");
    doc.AddElement(module, second ? "Open_Door_End_Time2" : "Open_Door_End_Time", XmlNode::kText, when);
    doc.AddElement(module, second ? "P15456" : "P15430", XmlNode::kText, std::to_string(holdSeconds));
    return Serialize(doc);
}

std::string EndForcedOpeningXml(int door) {
    XmlDocument doc;
    doc.AddElement(ForcedOpeningModule(doc), door == 1 ? "P15455" : "P15429", XmlNode::kText, "0");
    return Serialize(doc);
}

bool ValidHoldTime(const std::wstring& text, int* seconds) {
    // Three characters at most keep the value below 1000, so the sum cannot overflow. Leading
    // zeros pass: "005" reads as 5.
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + (c - L'0');
    }
    if (v < 5 || v > 480) return false;
    // Written only for an accepted value; the caller may pass null to check alone.
    if (seconds) *seconds = v;
    return true;
}

}  // namespace liveview
