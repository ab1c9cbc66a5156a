// Language strings.
//
// Sections: language table / the object / loading / look-ups / keys
#include "common/CLanguage.h"

#include <iterator>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"

namespace {

constexpr size_t kMaxLanguageFile = 16u << 20;  // bytes read of a language file
const wchar_t kSection[] = L"Selected Language";
const wchar_t kKey[] = L"Language ID";
constexpr uint32_t kRangeTextId = 100129;

// The configuration lives in the writable data folder, while the language files are read from the
// program folder.
std::wstring ConfigPath() { return kdx::WritableFolderW(L"Data") + L"config.ini"; }

// A static inside a function is made on first use, so the holder is ready even for a caller that
// runs during start-up of other static objects.
std::unique_ptr<CLanguage>& Holder() {
    static std::unique_ptr<CLanguage> holder;
    return holder;
}
std::mutex& HolderLock() {
    static std::mutex m;
    return m;
}

// The look-ups return references, so a miss needs a string that outlives the call.
const std::wstring& EmptyText() {
    static const std::wstring empty;
    return empty;
}

}  // namespace

// ---- language table ------------------------------------------------------------------------

const LanguageTableEntry LanguageTable[kLanguageCount] = {
    {1033, L"english"},    {2052, L"chinese"}, {1049, L"Russian"}, {1034, L"Spanish"},
    {2070, L"Portuguese"}, {1036, L"French"},  {1042, L"korean"},
};

int FindLanguageIndex(uint32_t localeId) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (LanguageTable[i].localeId == localeId) return i;
    return -1;
}

// ---- the object ----------------------------------------------------------------------------

CLanguage* CLanguage::instance() {
    std::lock_guard<std::mutex> g(HolderLock());
    auto& h = Holder();
    // The constructor is private, so std::make_unique could not be used here. Callers get a plain
    // pointer that the holder still owns, and it dangles after DeleteInstance.
    if (!h) h.reset(new CLanguage());
    return h.get();
}

void CLanguage::DeleteInstance() {
    std::lock_guard<std::mutex> g(HolderLock());
    Holder().reset();
}

CLanguage::~CLanguage() {
    // The hook is removed through the stored function pointer, so both it and the handle must be
    // set.
    if (hook_ && unhook_) unhook_(hook_);
}

void CLanguage::SetResourceStrings(const ResourceStringTable& table) {
    std::lock_guard<std::mutex> g(resourceLock_);
    resources_ = table;
    // Tells a later InitLanguage to keep this table instead of the program's shipped one.
    resourcesChosen_ = true;
    // The cached texts belong to the old table. Clearing them ends every reference that Lookup
    // handed out from the cache, so the table has to be chosen before such texts are in use.
    resourceCache_.clear();
}

void CLanguage::InitLanguage(int programId, HINSTANCE module) {
    programId_ = programId;
    module_ = module;
    if (!resourcesChosen_) {
        std::lock_guard<std::mutex> g(resourceLock_);
        resources_ = ProgramStringTable(programId);
        resourceCache_.clear();
    }
    UINT id = GetPrivateProfileIntW(kSection, kKey, 0, ConfigPath().c_str());
    int index = FindLanguageIndex(id);
    // A missing entry reads as 0, and an id outside the table has index -1; in both cases no file
    // is loaded and the current language stays unset.
    if (id != 0 && index >= 0) LoadLanguage(index, id);
}

// ---- loading -------------------------------------------------------------------------------

BOOL CLanguage::MakeLanguageFilePath(uint32_t localeId, std::wstring& path) {
    int index = FindLanguageIndex(localeId);
    if (index < 0) return FALSE;
    // For example, 2052 gives language\chinese.lan below the program folder.
    path = kdx::ProgramDirW() + L"language\\" + LanguageTable[index].name + L".lan";
    return TRUE;
}

bool CLanguage::LoadLanFile(const std::wstring& path, LanguageStringMap& map) const {
    std::string text;
    if (!kdx::ReadFileBounded(kdx::MapPath(path), text, kMaxLanguageFile)) return false;
    // Emptied only after the read succeeded, so a failed read keeps the old entries. The parser
    // lets the first entry of a key win, so leftovers would otherwise block the new texts.
    map.clear();
    ParseLanguageText(text, programId_, secondProgramId_, map);
    return true;
}

BOOL CLanguage::LoadLanguage(int /*tableIndex*/, uint32_t localeId) {
    // An id outside the table returns here, before it could be written to the configuration.
    if (!LoadLanguageUnchosen(localeId)) return FALSE;
    WritePrivateProfileStringW(kSection, kKey, std::to_wstring(localeId).c_str(), ConfigPath().c_str());
    return TRUE;
}

BOOL CLanguage::LoadLanguageUnchosen(uint32_t localeId) {
    // Set before the file is tried, so a listed language whose file cannot be read still counts as
    // current, and LoadChineseUnlessChosen leaves it alone.
    currentLocaleId_ = localeId;
    std::wstring path;
    if (!MakeLanguageFilePath(localeId, path)) return FALSE;
    // Cleared first, so that after a failed read IsLanguageLoaded answers false instead of naming
    // the earlier file.
    loadedPath_.clear();
    if (LoadLanFile(path, strings_)) loadedPath_ = path;
    if (localeId != 1033 && localeId != 2052) {
        std::wstring english;
        LanguageStringMap fallback;
        // emplace does not replace a key that exists, so with Russian (1049) loaded only the texts
        // its file lacks come from English. loadedPath_ is not touched by this second file.
        if (MakeLanguageFilePath(1033, english) && LoadLanFile(english, fallback))
            for (auto& [key, text] : fallback) strings_.emplace(key, text);  // missing keys only
    }
    // TRUE means that the id is in the table, not that its file was read; IsLanguageLoaded tells
    // that.
    return TRUE;
}

// ---- look-ups ------------------------------------------------------------------------------

const std::wstring* CLanguage::Find(const std::wstring& key) const {
    auto it = strings_.find(key);
    // The pointer leads into the map, so it holds only until the next language is loaded.
    return it == strings_.end() ? nullptr : &it->second;
}

const std::wstring& CLanguage::Lookup(int programId, uint32_t id, bool resourceFallback) {
    // Program 2 and id 100 look for the key "2-0-100". The language file comes before the resource
    // table, and a hit here needs no lock.
    if (const std::wstring* text = Find(std::to_wstring(programId) + L"-0-" + std::to_wstring(id))) return *text;
    if (!resourceFallback) return EmptyText();
    std::lock_guard<std::mutex> g(resourceLock_);
    auto it = resourceCache_.find(id);
    if (it != resourceCache_.end()) return it->second;
    const wchar_t* text = FindResourceString(resources_, id);
    // A miss is not cached, so the table is searched again the next time.
    if (!text) return EmptyText();
    std::wstring value(text);
    if (value.size() > 1023) value.resize(1023);  // the resource text buffer holds 1,024 characters
    // An unordered_map does not move its elements when it grows, so the reference stays good after
    // the lock is released and while other threads add texts.
    return resourceCache_.emplace(id, std::move(value)).first->second;
}

const std::wstring& CLanguage::TranslateString(uint32_t id) { return Lookup(programId_, id, true); }
// Only the key uses the second program id; the fallback is the same resource table and cache that
// TranslateString uses.
const std::wstring& CLanguage::TranslateString2(uint32_t id) { return Lookup(secondProgramId_, id, true); }
const std::wstring& CLanguage::TranslatePublicString(uint32_t id) { return Lookup(0, id, false); }

std::string CLanguage::ShownTextFault(const std::wstring& text, bool english) {
    size_t dots = 0;
    while (dots < text.size() && text[dots] == L'.') ++dots;
    // "..name" is a fault, but "..." passes because nothing follows its dots, and ".lan" passes
    // with only one.
    if (dots >= 2 && dots < text.size()) return "a place-holder of dots";
    // Assumes a key when a text of three or more characters starts with a capital, until the loop
    // meets something other than capitals, digits and underscores. Without an underscore it is no
    // fault, so "USB" passes and "A_1" does not.
    bool key = text.size() > 2 && text[0] >= L'A' && text[0] <= L'Z', underscore = false;
    for (wchar_t c : text) {
        if (c == L'_')
            underscore = true;
        else if (!((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
            key = false;
    }
    if (key && underscore) return "a raw key";
    // Besides the ideographs, the ranges take in CJK punctuation and full-width forms, so a
    // full-width colon (U+FF1A) in an English text is a fault too.
    if (english)
        for (wchar_t c : text)
            if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF))
                return "Chinese in English";
    return {};
}

std::wstring CLanguage::RangeText(const std::wstring& field, long low, long high) {
    // Works on a copy, from which trailing colons, plain or full-width, and spaces are dropped:
    // "Port: " becomes "Port".
    std::wstring name = field;
    while (!name.empty() && (name.back() == L':' || name.back() == L'\uFF1A' || name.back() == L' ')) name.pop_back();
    const std::wstring& format = TranslatePublicString(kRangeTextId);
    const std::wstring values[] = {name, std::to_wstring(low), std::to_wstring(high)};
    // The language file's text is data, not a printf format: only its first
    // three "%s"/"%d" are filled, in order; anything else stays as written.
    const std::wstring source = format.empty() ? L"%s must be a number from %d to %d" : format;
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        // "%s" and "%d" are treated alike; only their order counts. "Port", 1 and 65535 give "Port
        // must be a number from 1 to 65535". Inserted values are not scanned again, so a "%d" in a
        // field's name stays as it is.
        if (source[i] == L'%' && i + 1 < source.size() && (source[i + 1] == L's' || source[i + 1] == L'd') &&
            next < std::size(values)) {
            out += values[next++];
            ++i;
        } else {
            out += source[i];
        }
    }
    return out;
}

std::wstring CLanguage::DialogButtonText(int buttonId) {
    switch (buttonId) {
    case 1: {
        const std::wstring& t = TranslatePublicString(100075);
        return t.empty() ? L"OK" : t;
    }
    case 2: {
        const std::wstring& t = TranslatePublicString(100076);
        return t.empty() ? L"Cancel" : t;
    }
    case 6: return TranslatePublicString(100038);
    case 7: return TranslatePublicString(100039);
    default: return {};
    }
}

// ---- keys ----------------------------------------------------------------------------------

namespace {
std::wstring ProgramDigit(int programId) {
    // "%01d": at least one digit.
    return std::to_wstring(programId);
}
}  // namespace

std::wstring CLanguage::DialogControlKey(const std::wstring& dialog, unsigned controlId) const {
    // Program 2, dialog "129" and control 1 give "2-129-1".
    return ProgramDigit(programId_) + L"-" + dialog + L"-" + std::to_wstring(controlId);
}

std::wstring CLanguage::MenuCommandKey(const std::wstring& menuName, unsigned commandId) const {
    // The same form as a dialog control's key, so a menu and a dialog with the same name share
    // their keys within a program.
    return ProgramDigit(programId_) + L"-" + menuName + L"-" + std::to_wstring(commandId);
}

std::wstring CLanguage::MenuPopupKey(const std::wstring& menuName, const std::wstring& parentKey,
                                     unsigned position) const {
    // The bar before the position keeps a pop-up's key apart from a command's: position 0 of menu
    // "129" in program 1 is "1-129-|0".
    if (parentKey.empty()) return ProgramDigit(programId_) + L"-" + menuName + L"-|" + std::to_wstring(position);
    // The parent's key already carries the program and the menu name, so only the position is
    // added: item 3 below that pop-up is "1-129-|0|3".
    return parentKey + L"|" + std::to_wstring(position);
}
