// Menus from resources: the compiled tables (LoadMenuW) and the binary
// templates of RT_MENU resources, normal and extended (LoadMenuIndirectW,
// kdx::ui::LoadMenuFromTemplate). Template bytes may come from language and
// resource files, so every read is checked against the end.
//
// Sections: reading / normal templates / extended templates / entry points
#include <cstring>

#include "platform/res/winres.h"
#include "platform/ui/src/menus/menu_internal.h"

namespace kdx::ui::menus {
// The three builders below (ReadNormal, ReadExtended, FromTable) fill one Item per entry and hand
// it over here. A false result stops the whole load.
bool AppendParsed(HMENU menu, Item item);
}

using namespace kdx::ui::menus;

namespace {

// Depth counts from 0 at the top menu, so 17 nested levels load and the next one fails the load.
// This bounds the recursion, whose depth is set by the data.
constexpr int kMaxDepth = 16;
constexpr DWORD kErrorResourceNameNotFound = 1814;
constexpr size_t kMaxTextUnits = 4096;
// What LoadMenuIndirectW, which is given no size, lets a template span.
constexpr size_t kTrustedTemplateLimit = 1 << 20;

// ---- reading --------------------------------------------------------------------------------------------
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : p_(data), size_(size) {}

    bool Word(WORD* out) {
        // pos_ never passes size_, so this unsigned subtraction cannot wrap; pos_ + 2 > size_
        // would need its own overflow check.
        if (size_ - pos_ < 2) return false;
        *out = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool Dword(DWORD* out) {
        WORD lo, hi;
        if (!Word(&lo) || !Word(&hi)) return false;
        *out = static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
        return true;
    }
    // A NUL-terminated UTF-16 text; surrogate pairs joined, strays U+FFFD.
    bool Text(std::wstring* out) {
        out->clear();
        WORD u;
        for (;;) {
            if (!Word(&u)) return false;
            if (u == 0) return true;
            if (out->size() >= kMaxTextUnits) return false;
            // Peeks at the next unit without consuming it. D83D DE00 gives 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600; if no low half follows, pos_ stays put and that unit is read by
            // itself on the next turn.
            if (u >= 0xD800 && u <= 0xDBFF && size_ - pos_ >= 2) {
                const WORD lo = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    pos_ += 2;
                    out->push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                    continue;
                }
            }
            out->push_back(u >= 0xD800 && u <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(u));
        }
    }
    bool Skip(size_t n) {
        if (size_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }
    // Padding counts from the start of the template, not from the memory address. Position 6 skips
    // 2; at position 8 the outer % 4 turns 4 into 0.
    bool AlignDword() { return Skip((4 - pos_ % 4) % 4); }
    size_t Pos() const { return pos_; }

private:
    const unsigned char* p_;
    size_t size_;
    size_t pos_ = 0;
};

// ---- normal templates ----------------------------------------------------------------------------------------
bool ReadNormal(Reader& r, HMENU into, int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
        WORD flags;
        if (!r.Word(&flags)) return false;
        Item item;
        WORD id = 0;
        // Popup entries have no id word: their text follows the flags directly. Reading an id here
        // would swallow the first character.
        if (!(flags & MF_POPUP) && !r.Word(&id)) return false;
        if (!r.Text(&item.text)) return false;
        item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        item.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP | MF_OWNERDRAW);
        item.id = id;
        // A plain item without text or id is how the template writes a separator.
        if (!(flags & MF_POPUP) && id == 0 && item.text.empty()) item.type |= MFT_SEPARATOR;
        if (flags & MF_POPUP) {
            item.sub = CreatePopupMenu();
            // A popup has no id in this format, so the low 32 bits of its menu handle stand in.
            item.id = static_cast<UINT>(reinterpret_cast<uintptr_t>(item.sub));
            if (!AppendParsed(into, item)) {
                // The sub-menu is not attached yet, so it must be freed here. Once appended it
                // belongs to `into`, and destroying the top menu frees it too.
                DestroyMenu(item.sub);
                return false;
            }
            if (!ReadNormal(r, item.sub, depth + 1)) return false;
        } else if (!AppendParsed(into, std::move(item))) {
            return false;
        }
        // Tested only after the children are read: a last popup carries MF_END itself, while its
        // own list ends with a separate one.
        if (flags & MF_END) return true;
    }
}

// ---- extended templates -----------------------------------------------------------------------------------------
constexpr WORD kExPopup = 0x01, kExEnd = 0x80;

bool ReadExtended(Reader& r, HMENU into, int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
        DWORD type, state, id;
        WORD resInfo;
        Item item;
        if (!r.Dword(&type) || !r.Dword(&state) || !r.Dword(&id) || !r.Word(&resInfo) || !r.Text(&item.text) ||
            !r.AlignDword())
            return false;
        item.type = type;
        item.state = state;
        // Unlike in the normal form, popups carry an id of their own, and it is kept.
        item.id = id;
        if (resInfo & kExPopup) {
            DWORD helpId;
            // The help id sits between a popup and its first child. It is dropped, but must be
            // read to reach the children.
            if (!r.Dword(&helpId)) return false;
            item.sub = CreatePopupMenu();
            if (!AppendParsed(into, item)) {
                DestroyMenu(item.sub);
                return false;
            }
            if (!ReadExtended(r, item.sub, depth + 1)) return false;
        } else if (!AppendParsed(into, std::move(item))) {
            return false;
        }
        if (resInfo & kExEnd) return true;
    }
}

HMENU Parse(const void* bytes, size_t size) {
    if (!bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Reader r(static_cast<const unsigned char*>(bytes), size);
    WORD version, offset;
    if (!r.Word(&version) || !r.Word(&offset)) return nullptr;
    HMENU menu = CreateMenu();
    bool ok = false;
    // Here the offset is the number of extra header bytes before the first item, and 0 is normal.
    if (version == 0) {
        ok = r.Skip(offset) && ReadNormal(r, menu, 0);
    } else if (version == 1) {
        // The offset counts from the end of its own field; a help id comes first.
        ok = offset >= 4 && r.Skip(offset) && ReadExtended(r, menu, 0);
    }
    if (!ok) {
        DestroyMenu(menu);
        // Set after DestroyMenu so that the cleanup cannot replace the error code. An unknown
        // version ends up here too.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return menu;
}

// ---- entry points -----------------------------------------------------------------------------------------------
bool FromTable(HMENU into, const kdx::res::MenuItemTemplate* items, int count, int depth) {
    if (depth > kMaxDepth) return false;
    for (int i = 0; i < count; ++i) {
        const auto& t = items[i];
        Item item;
        item.text = t.text ? t.text : L"";
        item.id = static_cast<UINT>(t.id);
        item.state = t.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        item.type = t.flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP | MF_SEPARATOR);
        if (t.flags & MF_POPUP) {
            item.sub = CreatePopupMenu();
            // An id given in the table wins; the handle is used only when it is 0.
            if (item.id == 0) item.id = static_cast<UINT>(reinterpret_cast<uintptr_t>(item.sub));
            if (!AppendParsed(into, item)) {
                DestroyMenu(item.sub);
                return false;
            }
            if (!FromTable(item.sub, t.children, t.childCount, depth + 1)) return false;
        } else if (!AppendParsed(into, std::move(item))) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace kdx::ui {
HMENU LoadMenuFromTemplate(const void* bytes, size_t size) { return Parse(bytes, size); }
}  // namespace kdx::ui

HMENU LoadMenuIndirectW(LPCMENUTEMPLATEW tmpl) { return Parse(tmpl, kTrustedTemplateLimit); }

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
    // A compiled table takes precedence: if one is found but cannot be built, the load fails
    // without trying the binary resource.
    if (const kdx::res::MenuTemplate* t = kdx::res::FindMenu(reinterpret_cast<HMODULE>(module), name)) {
        HMENU menu = CreateMenu();
        if (FromTable(menu, t->items, t->count, 0)) return menu;
        DestroyMenu(menu);
        return nullptr;
    }
    // A module may carry only the binary form.
    HRSRC res = FindResourceW(reinterpret_cast<HMODULE>(module), name, RT_MENU);
    if (!res) {
        SetLastError(kErrorResourceNameNotFound);
        return nullptr;
    }
    HGLOBAL data = LoadResource(reinterpret_cast<HMODULE>(module), res);
    return Parse(LockResource(data), SizeofResource(reinterpret_cast<HMODULE>(module), res));
}
