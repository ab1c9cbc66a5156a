#pragma once
// A test hook of the operator client, off unless the environment asks for it.
//
// With KDX_MANAGER_TEST_COMMANDS naming a FIFO (made by the test, owned by
// the user running the client and writable by nobody else), a reader thread
// takes one command per line from it and hands each line to the main window,
// which runs it on the user-interface thread: the same message paths a click
// or a key would take. Every command ends in one log line
//   Test command <line>: <answer>
// ("unknown command" for a verb nobody registered), so a test reads the
// outcome from the client's log. Lines over 1,024 bytes are refused.
//
// Modules register their verbs once at start-up (any thread, before the first
// command arrives); a handler gets the words of the line after the verb and
// answers a short text. The verbs and their table are built only with
// KDX_TEST_VERBS (every *TestCommands.cpp, and TestVerbTable.cpp): without
// them the hook answers "unknown command" to every line, and a call of
// RegisterTestCommand from any other source does not link.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace kdxtest {

using TestCommand = std::function<std::string(const std::vector<std::string>& args)>;

void RegisterTestCommand(const std::string& verb, TestCommand handler);
// The handler of a verb, or an empty one (always empty without the verbs).
TestCommand FindTestCommand(const std::string& verb);

// Runs `task` on the UI thread once the current command has answered: how a
// verb opens a modal window, as a click would, without holding its answer.
// "opening", or "no task window" when it cannot be posted.
std::string RunLater(std::function<void()> task);

// Starts the reader when the environment names a usable FIFO; false when the
// hook stays off (not asked for, or the path is not a private FIFO). Called
// again, it hands the lines to the new target (the frame after the login's
// window). `started` is the log line that says the target takes commands.
bool StartTestCommands(HWND target, UINT message, const char* started = "Test commands on");
void StopTestCommands();

// Runs a line the reader posted (lParam of `message`) and frees it.
void RunPostedTestCommand(LPARAM line);

// Runs one line now (the UI thread); answers what the log line carries.
std::string RunTestCommand(const std::string& line);

// Splits a line into words at blanks.
std::vector<std::string> SplitWords(const std::string& line);

// The first shown control with this id in a shown top-level window (the
// topmost window first), or null: where a read-only verb looks for a control.
HWND FindShownControl(int id);

// One left click at a screen point, queued as the display would queue it.
// Two verbs that click one spot soon after each other would otherwise make a
// double click, which a person pausing between the two steps does not: a
// click within the double-click time of the hook's last one waits it out.
void ClickAtScreen(POINT screen);
// The same at a point of a window's client area.
void ClickInWindow(HWND window, POINT client);

// The modal window the operator would type into now: the topmost shown and
// enabled dialog ("#32770", a message box being one), or null.
HWND TopModalDialog();

}  // namespace kdxtest
