// Translation of menus through the window layer: item texts from the
// language file's keys, or, without a language file, from the program's own
// menu resource.
//
// Sections: from the language file / from the menu resource
#include <string>

#include "common/CLanguage.h"
#include "platform/res/winres.h"
#include "platform/ui/winuser_menu.h"

namespace {

// Menus nest a few levels; a looped or absurd menu stops here.
constexpr int kMaxDepth = 16;
constexpr UINT kMenuResource = 129;

struct ItemFacts {
    UINT id = 0;
    UINT type = 0;
    HMENU sub = nullptr;
};

bool Facts(HMENU menu, int pos, ItemFacts* out) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(pos), TRUE, &mii)) return false;
    *out = ItemFacts{mii.wID, mii.fType, mii.hSubMenu};
    return true;
}

// Only the text changes: a checked, grayed or owner-drawn item stays so.
void SetText(HMENU menu, UINT item, BOOL byPosition, const std::wstring& text) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_STRING;
    std::wstring copy = text;
    mii.dwTypeData = copy.data();
    SetMenuItemInfoW(menu, item, byPosition, &mii);
}

void Translate(CLanguage& lang, HMENU menu, const std::wstring& name, const std::wstring& parentKey, int depth) {
    if (depth > kMaxDepth) return;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        ItemFacts item;
        if (!Facts(menu, i, &item) || (item.type & MFT_SEPARATOR)) continue;
        if (!item.sub && item.id == 0) continue;  // a separator written as a plain item
        const std::wstring key = item.sub ? lang.MenuPopupKey(name, parentKey, static_cast<unsigned>(i))
                                          : lang.MenuCommandKey(name, item.id);
        if (const std::wstring* text = lang.Find(key)) SetText(menu, static_cast<UINT>(i), TRUE, *text);
        if (item.sub) Translate(lang, item.sub, name, key, depth + 1);
    }
}

// Walks the resource's menu beside the caller's: commands are found by id
// anywhere in the caller's menu, pop-ups by position in the matching parent.
void CopyTexts(HMENU from, HMENU root, HMENU to, int depth) {
    if (depth > kMaxDepth) return;
    const int count = GetMenuItemCount(from);
    wchar_t text[512];
    for (int i = 0; i < count; ++i) {
        ItemFacts item;
        if (!Facts(from, i, &item) || (item.type & MFT_SEPARATOR)) continue;
        GetMenuStringW(from, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
        if (!item.sub) {
            if (item.id != 0) SetText(root, item.id, FALSE, text);
            continue;
        }
        // Where the caller's menu has no pop-up at this place, its commands
        // are still found by id.
        HMENU target = to ? GetSubMenu(to, i) : nullptr;
        if (target) SetText(to, static_cast<UINT>(i), TRUE, text);
        CopyTexts(item.sub, root, target, depth + 1);
    }
}

}  // namespace

// ---- from the language file ---------------------------------------------------------------------

void CLanguage::TranslateSubMenu(HMENU menu, const wchar_t* name, const wchar_t* parentKey) {
    if (!menu) return;
    Translate(*this, menu, name ? name : L"", parentKey ? parentKey : L"", 0);
}

// ---- from the menu resource -----------------------------------------------------------------------

void CLanguage::LoadMenuText(HMENU menu) { LoadMenuText(menu, kMenuResource); }

void CLanguage::TranslateMenu(HMENU menu, UINT resourceId) {
    if (IsLanguageLoaded())
        TranslateSubMenu(menu, std::to_wstring(resourceId).c_str(), L"");
    else
        LoadMenuText(menu, resourceId);
}

void CLanguage::LoadMenuText(HMENU menu, UINT resourceId) {
    if (!IsMenu(menu)) return;
    HMODULE module = Module();
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(resourceId), RT_MENU);
    if (!res) return;
    const void* bytes = LockResource(LoadResource(module, res));
    HMENU source = kdx::ui::LoadMenuFromTemplate(bytes, SizeofResource(module, res));
    if (!source) return;
    CopyTexts(source, menu, menu, 0);
    DestroyMenu(source);
}
