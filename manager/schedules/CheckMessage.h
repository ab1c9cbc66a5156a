#pragma once
// The text an editor shows for a failed check, from the language texts.
#include <initializer_list>
#include <string>

#include "manager/schedules/ScheduleRules.h"

namespace attendance {

// format with its conversions (%s, %ls, %d, %u, %f, %.1f, ...) replaced in
// order by args; "%%" gives "%". The format comes from a language file, so it
// is never handed to printf: conversions beyond the arguments stay as written.
std::wstring FormatLanguageText(const std::wstring& format, std::initializer_list<std::wstring> args);

// The message of a failed check: its language or public text, formatted with
// the check's arguments (extra: e.g. the day's tab title of 651); for a too
// long text the label (labelText when the label is a dialog control's,
// else language text labelTextId), "\r\n", text 416 and the limit.
std::wstring CheckMessage(const EditorCheck& check, const std::wstring& labelText = {}, const std::wstring& extra = {});

}  // namespace attendance
