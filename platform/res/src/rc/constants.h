#pragma once
// Constants of the Windows headers that resource scripts use by name.
#include <optional>
#include <string>

namespace kdx::rc {
// The value of a style, id or language name (WS_CHILD, IDOK, LANG_CHINESE, ...).
std::optional<long long> BuiltinValue(const std::wstring& name);
// The window class a bare control class word or class macro stands for
// (BUTTON -> "Button", WC_LISTVIEW -> "SysListView32").
std::optional<std::wstring> BuiltinClass(const std::wstring& name);
}  // namespace kdx::rc
