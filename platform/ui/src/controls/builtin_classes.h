#pragma once
// The window classes the system provides ("Button", "Edit", "#32770", ...).
// Each control's source file lists its class here at load time; the class is
// registered the first time a window of it is made or it is looked up by
// name (CreateWindowExW, GetClassInfoExW), or all at once by
// InitCommonControlsEx. A program that registered a class of the same name
// first keeps its own.
//
//   static void RegisterButton() { WNDCLASSEXW wc{...}; RegisterClassExW(&wc); }
//   KDX_BUILTIN_CLASS(Button, L"Button", RegisterButton);
#include "platform/ui/winuser.h"

namespace kdx::ui {

struct BuiltinClass {
    const wchar_t* name;
    void (*registerClass)();
};

// Lists a class (called from static initialisers; the name must stay valid).
void AddBuiltinClass(const BuiltinClass& cls);

// Registers the built-in class of that name unless a class of that name
// exists; true when the name is a built-in class.
bool EnsureBuiltinClass(LPCWSTR name);

// Registers every listed class not yet registered.
void RegisterBuiltinClasses();

// The same registration details for every built-in class: CS_GLOBALCLASS,
// the arrow cursor, and `style` (CS_DBLCLKS where Windows has it).
ATOM RegisterBuiltinWindowClass(LPCWSTR name, WNDPROC proc, UINT style, int wndExtra, HBRUSH background);

struct BuiltinClassRegistrar {
    BuiltinClassRegistrar(const wchar_t* name, void (*registerClass)()) { AddBuiltinClass({name, registerClass}); }
};

}  // namespace kdx::ui

#define KDX_BUILTIN_CLASS(tag, name, fn) \
    static const ::kdx::ui::BuiltinClassRegistrar kdxBuiltinClass_##tag { name, fn }
