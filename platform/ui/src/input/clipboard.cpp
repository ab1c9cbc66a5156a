// Global memory blocks and the clipboard. Unicode text goes to the display's
// clipboard when there is one; other formats, and everything without a
// display, stay in this process.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/display_backend.h"
#include "platform/ui/winuser.h"

namespace {

// A block larger than this is refused: nothing the programs exchange comes near it.
constexpr SIZE_T kMaxBlock = 256u * 1024 * 1024;

// One GlobalAlloc block. `locks` is a plain count: the bytes stay where they are, locked or not,
// and GlobalFree does not look at it.
struct Block {
    std::vector<uint8_t> bytes;
    int locks = 0;
};

// Guards Blocks() and nextBlock. It may be taken while the clipboard's mutex is held, but not the
// other way round, or two threads could deadlock.
std::mutex memMu;
std::map<uintptr_t, std::unique_ptr<Block>>& Blocks() {
    static auto* m = new std::map<uintptr_t, std::unique_ptr<Block>>;
    return *m;
}
uintptr_t nextBlock = 0x6A0000;  // handles are never reused

// `mu` guards the fields. openBy is 0 while nobody has the clipboard open.
struct Clipboard {
    std::mutex mu;
    DWORD openBy = 0;  // thread that has it open
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> data;  // blocks owned by the clipboard
};
Clipboard& Clip() {
    static auto* c = new Clipboard;
    return *c;
}

// The caller holds the clipboard's mutex.
bool OpenHere() { return Clip().openBy == GetCurrentThreadId(); }

HGLOBAL TextBlock(const std::wstring& text) {
    // One more character for the terminator. Text too big for a block gives a null handle, which
    // GlobalLock does not find, so null is returned.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (auto* p = static_cast<wchar_t*>(GlobalLock(h))) {
        std::wmemcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(h);
    }
    return h;
}

// Copies the text under the lock, so the result does not depend on the block living on. An unknown
// handle gives empty text.
std::wstring BlockText(HGLOBAL h) {
    std::lock_guard lk(memMu);
    auto it = Blocks().find(reinterpret_cast<uintptr_t>(h));
    if (it == Blocks().end()) return {};
    const auto& b = it->second->bytes;
    const size_t n = b.size() / sizeof(wchar_t);
    const auto* p = reinterpret_cast<const wchar_t*>(b.data());
    size_t len = 0;
    while (len < n && p[len]) ++len;  // a block without a terminator ends at its size
    return std::wstring(p, len);
}

// The caller holds the clipboard's mutex. Handles that GetClipboardData gave out earlier are dead
// after this.
void DropData() {
    for (auto& [format, h] : Clip().data) GlobalFree(h);
    Clip().data.clear();
}

}  // namespace

// ---- global memory -------------------------------------------------------------------------------
HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    // The flags are ignored and the memory is zeroed. The handle is a number, not an address, so
    // GlobalLock is needed to reach the bytes. A size of 0 still gives a real handle.
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto b = std::make_unique<Block>();
    b->bytes.assign(bytes, 0);
    std::lock_guard lk(memMu);
    const uintptr_t h = nextBlock;
    nextBlock += 8;
    Blocks()[h] = std::move(b);
    return reinterpret_cast<HGLOBAL>(h);
}

LPVOID GlobalLock(HGLOBAL mem) {
    std::lock_guard lk(memMu);
    auto it = Blocks().find(reinterpret_cast<uintptr_t>(mem));
    if (it == Blocks().end()) return nullptr;
    ++it->second->locks;
    // An empty vector may have a null data pointer, which callers would take for a failed lock.
    static uint8_t emptyBlock[1];
    return it->second->bytes.empty() ? emptyBlock : it->second->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard lk(memMu);
    auto it = Blocks().find(reinterpret_cast<uintptr_t>(mem));
    if (it == Blocks().end() || it->second->locks == 0) return FALSE;
    // TRUE means still locked by someone, so the last matching unlock returns FALSE just as an
    // unknown handle does.
    return --it->second->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    std::lock_guard lk(memMu);
    auto it = Blocks().find(reinterpret_cast<uintptr_t>(mem));
    return it == Blocks().end() ? 0 : it->second->bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    std::lock_guard lk(memMu);
    // Null means freed; a handle that is not known comes back unchanged.
    return Blocks().erase(reinterpret_cast<uintptr_t>(mem)) ? nullptr : mem;
}

// ---- clipboard -----------------------------------------------------------------------------------
BOOL OpenClipboard(HWND owner) {
    auto& c = Clip();
    std::lock_guard lk(c.mu);
    // The thread that has it open may open it again. Opens are not counted: one CloseClipboard
    // ends them all.
    if (c.openBy && !OpenHere()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.openBy = GetCurrentThreadId();
    c.owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    auto& c = Clip();
    std::lock_guard lk(c.mu);
    if (!OpenHere()) return FALSE;
    c.openBy = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    auto& c = Clip();
    {
        std::lock_guard lk(c.mu);
        if (!OpenHere()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        DropData();
    }
    // Called without the mutex, as the display is in the two functions below.
    kdx::ui::Display().SetClipboardText(L"");
    return TRUE;
}

// On success the block belongs to the clipboard, and the caller must not free it. Null and empty
// blocks are refused.
HANDLE SetClipboardData(UINT format, HANDLE mem) {
    auto& c = Clip();
    std::wstring text;
    {
        std::lock_guard lk(c.mu);
        if (!OpenHere() || !mem || !GlobalSize(static_cast<HGLOBAL>(mem))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // The old block of this format is freed, unless the caller hands in that very block again.
        if (auto it = c.data.find(format); it != c.data.end() && it->second != mem) GlobalFree(it->second);
        c.data[format] = static_cast<HGLOBAL>(mem);
        if (format == CF_UNICODETEXT) text = BlockText(static_cast<HGLOBAL>(mem));
    }
    if (format == CF_UNICODETEXT) kdx::ui::Display().SetClipboardText(text);
    return mem;
}

HANDLE GetClipboardData(UINT format) {
    auto& c = Clip();
    {
        std::lock_guard lk(c.mu);
        if (!OpenHere()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    std::wstring text;
    if (format == CF_UNICODETEXT && kdx::ui::Display().GetClipboardText(&text)) {
        // The desktop's text, in a block the clipboard owns.
        std::lock_guard lk(c.mu);
        auto& slot = c.data[CF_UNICODETEXT];
        // Unchanged text keeps its block, so a handle from an earlier call stays good while the
        // desktop's text is the same.
        if (slot && BlockText(slot) == text) return slot;
        if (slot) GlobalFree(slot);
        slot = TextBlock(text);
        return slot;
    }
    // Reached for other formats, and for text when the display has none to give.
    std::lock_guard lk(c.mu);
    auto it = c.data.find(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::wstring text;
    // Empty text counts as no text, which is what EmptyClipboard leaves on the display. The
    // clipboard need not be open.
    if (format == CF_UNICODETEXT && kdx::ui::Display().GetClipboardText(&text)) return text.empty() ? FALSE : TRUE;
    std::lock_guard lk(Clip().mu);
    return Clip().data.count(format) ? TRUE : FALSE;
}
