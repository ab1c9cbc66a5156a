#pragma once
// The server's companion programs, started from the program folder: the
// watchdog NQGuardianer (told to quit at the exit) and the upload receiver.
// Shared by both server builds; each passes its own program and titles.
#include <string>

#include "server/app/ServerMessages.h"

// programName beside the server (the program folder); false when missing.
bool ProgramBeside(const char* programName, std::string* path);

// The path of the server program as the watchdog starts it again:
// programName beside it, else this process's executable.
std::string ServerSelfPath(const char* programName);

// Starts NQGuardianer unless a window titled kGuardianWindowName exists,
// with "appname=<selfPath>@windowname=<windowText>@guardianwindowname=...@".
// Each outcome is logged.
void StartWatchdog(const std::string& selfPath, const std::string& windowText);

// Posts the watchdog's quit message while its window (titled window)
// exists, at most 100 times.
void NotifyWatchdogQuit(const wchar_t* window = kGuardianWindowName);

// Brings the upload receiver's window (title) to the front, or starts
// programName from the program folder when it is not running.
void StartUploadReceiver(const std::wstring& title, const char* programName);
