#pragma once
// Language strings: every text an operator sees is looked up by a numeric id in
// the selected language file, with the program's own string table as fallback.
//
// A language file "language/<name>.lan" beside the program is UTF-8 text, one
// "key=value" a line; keys are "<program>-0-<id>" for program strings,
// "0-0-<id>" for public strings, "<program>-<dialog>-<control>" for dialog
// controls and "<program>-<menu>-<command>" / "<program>-<menu>-|<pos>" for menus.
// One file serves all programs: the server is program 2, the operator client 1,
// the upload receiver 3.
//
// The string map is written only while the language is set up (start-up, or the
// client's language switch before its restart); look-ups take no lock.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/ResourceStrings.h"
#include "platform/base/wintypes.h"

using LanguageStringMap = std::map<std::wstring, std::wstring>;

struct LanguageTableEntry {
    uint32_t localeId;
    wchar_t name[128];  // file name without ".lan"
};
inline constexpr int kLanguageCount = 7;
extern const LanguageTableEntry LanguageTable[kLanguageCount];
// The table index of a locale id, -1 when it is not selectable.
int FindLanguageIndex(uint32_t localeId);

// Adds the entries of a language file's text to map: those of programId,
// secondProgramId and 0 (public); the first entry of a key wins. Lines over
// 4,095 bytes are cut there; a leading UTF-8 byte-order mark is skipped.
void ParseLanguageText(std::string_view text, int programId, int secondProgramId, LanguageStringMap& map);

class CLanguage {
public:
    static constexpr int kClientProgram = 1;
    static constexpr int kServerProgram = 2;
    static constexpr int kRecordServerProgram = 3;

    // The process's one object, made on first use.
    static CLanguage* instance();
    // Deletes it (ExitInstance); the next instance() makes a new one.
    static void DeleteInstance();
    virtual ~CLanguage();

    // Language set-up without windows: program id, the resource module; reads
    // "Language ID" of section "Selected Language" in Data\config.ini and, when it
    // is a selectable language, loads it. The program's shipped string table
    // becomes the fallback unless SetResourceStrings chose another.
    void InitLanguage(int programId, HINSTANCE module);
    // The programs' set-up (in kdx_language_ui): InitLanguage, then the
    // message-box hook for the calling thread. The server form uses program 2.
    void SetInitLang(HINSTANCE module);
    void SetInitLang(int programId, HINSTANCE module);
    // The server sets 1, so that it can use the client's texts (TranslateString2).
    void SetSecondProgramId(int id) { secondProgramId_ = id; }
    void SetResourceStrings(const ResourceStringTable& table);
    // The client's public string file; kept for the client, not read here.
    void SetPublicStringFile(const std::wstring& path) { publicStringFile_ = path; }

    // Makes id the current language, loads its file (plus the English file's
    // missing keys for languages other than English and Chinese) and writes the id
    // back to Data\config.ini. FALSE for an id not in LanguageTable.
    BOOL LoadLanguage(int tableIndex, uint32_t localeId);
    // The same without writing the id: a language the program starts in
    // because none was chosen stays unchosen in the configuration.
    BOOL LoadLanguageUnchosen(uint32_t localeId);
    // A program whose language nobody chose (or one this build does not know)
    // starts in Chinese, the system's own language, from its file: the
    // built-in texts alone mix languages. Nothing is written, so the choice
    // stays the person's. Call after SetInitLang.
    void LoadChineseUnlessChosen() {
        if (currentLocaleId_ == 0) LoadLanguageUnchosen(kChineseLocale);
    }
    static constexpr uint32_t kChineseLocale = 2052;
    // The language file of a locale id: language\<name>.lan in the program folder.
    static BOOL MakeLanguageFilePath(uint32_t localeId, std::wstring& path);
    // Reads a language file into map (emptied first); a file that cannot be opened
    // leaves map unchanged. True when the file was read.
    bool LoadLanFile(const std::wstring& path, LanguageStringMap& map) const;

    // The program string of id (key p-0-id), else the resource string, else empty.
    const std::wstring& TranslateString(uint32_t id);
    // The same with the second program id's key.
    const std::wstring& TranslateString2(uint32_t id);
    // The public string of id (key 0-0-id), else empty (no resource fallback).
    const std::wstring& TranslatePublicString(uint32_t id);
    // The text of an exact key, or null.
    const std::wstring* Find(const std::wstring& key) const;
    // The refusal of a number outside low..high that names its field: public
    // text 100129 ("%s must be a number from %d to %d") with the field's label
    // (a trailing colon dropped). Ports keep their own text, 100055.
    std::wstring RangeText(const std::wstring& field, long low, long high);
    // What a shown text may never be, for the programs' text checks: "" when
    // fine, else the fault (a place-holder of dots, a raw key such as
    // "ENABLE_EMERGENCY_PASSWORD", or with english a Chinese character).
    static std::string ShownTextFault(const std::wstring& text, bool english);

    // Keys of dialogs and menus ("%01d-%s-%u", "%01d-%s-|%u", "%s|%u").
    std::wstring DialogControlKey(const std::wstring& dialogName, unsigned controlId) const;
    std::wstring MenuCommandKey(const std::wstring& menuName, unsigned commandId) const;
    std::wstring MenuPopupKey(const std::wstring& menuName, const std::wstring& parentKey, unsigned position) const;
    // The text a standard dialog button gets (1 OK, 2 Cancel, 6 Yes, 7 No): the
    // public string, else "OK"/"Cancel"; empty for Yes/No without a public
    // string (the button keeps its text) and for other ids.
    std::wstring DialogButtonText(int buttonId);

    // ---- translation of windows (kdx_language_ui, over the window layer) ----
    // Enumeration callback (language = this object): the window's text from the
    // key <program>-<dialogName>-<control id>, and the font when one is set.
    static BOOL TranslateChildProc(HWND window, LPARAM language);
    // Translates a dialog's caption (control 0) and its children when a language
    // file is loaded; sets dialogName to the dialog id.
    void TranslateDialog(HWND dialog, unsigned dialogId);
    // Gives buttons 1, 2, 6 and 7 of a dialog their DialogButtonText.
    void TranslateDialogButtons(HWND dialog);
    // The call-window hook: on WM_INITDIALOG of a "#32770" window renames its
    // standard buttons; always passes the message on.
    static LRESULT MessageBoxHookProc(int code, WPARAM wParam, LPARAM lParam);
    bool InstallMessageBoxHook();
    void RemoveMessageBoxHook();

    // ---- translation of menus (kdx_language_ui, over the window layer) ----
    // Sets the texts of menu's items that the loaded language has keys for:
    // command items by <program>-<name>-<command>, pop-up items by
    // <program>-<name>-|<position> at the top (empty parentKey) and
    // <parentKey>|<position> below; each pop-up's items follow with its key.
    // Separators are skipped; states and owner drawing are kept.
    void TranslateSubMenu(HMENU menu, const wchar_t* name, const wchar_t* parentKey);
    // Without a language file: the texts of the module's own menu resource
    // 129 (its binary template, normal or extended): command items by
    // command, pop-up items by their position within their parent.
    void LoadMenuText(HMENU menu);
    // The same from the module's menu resource resourceId.
    void LoadMenuText(HMENU menu, UINT resourceId);
    // The operator client's menus, named by their resource id: from the
    // language file's keys ("%u" of the id as the menu name) when one is
    // loaded, else from that menu resource of the module.
    void TranslateMenu(HMENU menu, UINT resourceId);

    uint32_t CurrentLocaleId() const { return currentLocaleId_; }
    int ProgramId() const { return programId_; }
    int SecondProgramId() const { return secondProgramId_; }
    HINSTANCE Module() const { return module_; }
    // True when a language file is loaded (menus then come from the map).
    bool IsLanguageLoaded() const { return !loadedPath_.empty(); }
    const std::wstring& LoadedPath() const { return loadedPath_; }
    // The loaded language's entries (this program's, the second program's and
    // the public ones); empty without a language file.
    const LanguageStringMap& Strings() const { return strings_; }

    // Set by a caller before it translates a dialog: its resource id in decimal.
    std::wstring dialogName;
    // The font for translated dialog controls; none by default.
    HFONT font = nullptr;

private:
    CLanguage() = default;
    const std::wstring& Lookup(int programId, uint32_t id, bool resourceFallback);

    uint32_t currentLocaleId_ = 0;
    int programId_ = 0;
    int secondProgramId_ = 0;
    HINSTANCE module_ = nullptr;
    std::wstring loadedPath_;
    std::wstring publicStringFile_;
    LanguageStringMap strings_;
    ResourceStringTable resources_;
    bool resourcesChosen_ = false;
    HHOOK hook_ = nullptr;
    BOOL (*unhook_)(HHOOK) = nullptr;  // set with the hook, so that this library needs no window layer
    // Resource texts handed out by reference: entries are never changed or removed,
    // so a text returned to one thread stays put while others look up theirs.
    std::mutex resourceLock_;
    std::unordered_map<uint32_t, std::wstring> resourceCache_;
};
