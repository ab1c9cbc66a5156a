#pragma once
// A crash ends the process at once and silently: no report, no dialog, no
// line in a log. A fatal signal takes its default action with the same
// signal, so the exit status says it failed and the watchdog starts the
// server again. Installed so that a sanitizer's own handler (test builds)
// does not turn the end into a report and another status.
void InstallCrashHandler();
