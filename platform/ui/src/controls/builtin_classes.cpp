// The list of built-in window classes and their registration on first use.
#include "platform/ui/src/controls/builtin_classes.h"

#include <cwctype>
#include <mutex>
#include <vector>

#include "platform/ui/winuser_controls.h"

namespace kdx::ui {
namespace {

struct Table {
    std::mutex mu;
    std::vector<BuiltinClass> classes;
};

// Made on the first call, so it is ready whichever file's static initialiser runs first. It is
// never deleted, so it also outlasts static destructors.
Table& table() {
    static auto* t = new Table;  // filled from static initialisers of other files
    return *t;
}

bool SameName(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
    // Equal only if both names end together: "Edit" against "EditBox" leaves a null against a B.
    return *a == *b;
}

// Registration calls RegisterClassExW, which must not come back here.
thread_local bool registering = false;

}  // namespace

void AddBuiltinClass(const BuiltinClass& cls) {
    if (!cls.name || !cls.registerClass) return;
    std::lock_guard lk(table().mu);
    table().classes.push_back(cls);
}

bool EnsureBuiltinClass(LPCWSTR name) {
    // An atom has no text to compare, and a nested call on this thread stops here.
    if (!name || IS_INTRESOURCE(name) || registering) return false;
    void (*fn)() = nullptr;
    {
        std::lock_guard lk(table().mu);
        // The loop has no early exit, so if a name is listed twice the later entry wins.
        for (const auto& c : table().classes)
            if (SameName(c.name, name)) fn = c.registerClass;
    }
    if (!fn) return false;
    // Looking up and registering the class can lead back into this function. The mutex is already
    // free by now, and the flag turns the nested call away.
    registering = true;
    WNDCLASSEXW wc{};
    if (!GetClassInfoExW(nullptr, name, &wc)) fn();
    registering = false;
    // True says only that the name is listed, whether or not fn had to run.
    return true;
}

void RegisterBuiltinClasses() {
    std::vector<BuiltinClass> all;
    {
        std::lock_guard lk(table().mu);
        // EnsureBuiltinClass locks the same non-recursive mutex, so the loop below walks a copy
        // after the lock is released.
        all = table().classes;
    }
    for (const auto& c : all) EnsureBuiltinClass(c.name);
}

ATOM RegisterBuiltinWindowClass(LPCWSTR name, WNDPROC proc, UINT style, int wndExtra, HBRUSH background) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = wndExtra;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

}  // namespace kdx::ui

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // The size must match exactly; the classes named in dwICC make no difference to what is
    // registered.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    kdx::ui::RegisterBuiltinClasses();
    return TRUE;
}

void InitCommonControls() { kdx::ui::RegisterBuiltinClasses(); }
