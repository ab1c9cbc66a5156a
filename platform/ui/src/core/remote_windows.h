#pragma once
// Top-level windows seen by the other processes of this user.
//
// Each process that has top-level windows holds, in <runtime folder>/ui/:
//   <pid>.lock  locked (flock) for as long as the process lives;
//   <pid>.win   its top-level windows: handle, thread, visibility, class, title;
//   <pid>.sock  a datagram socket that takes posted messages for them.
// A finder that can take the lock of a <pid>.lock knows the owner is gone and
// removes its three files, so the windows of a killed process disappear.
//
// A handle of another process's window carries the remote bit, a 9-bit tag of
// that process's run, its pid and its own 32-bit handle.
#include <cstdint>
#include <string>

#include "platform/ui/winuser.h"

namespace kdx::ui::remote {

// What a datagram asks of the receiving process.
constexpr uint16_t kPost = 1;        // post message/wParam/lParam to the window
constexpr uint16_t kShow = 2;        // ShowWindow(window, message)
constexpr uint16_t kForeground = 3;  // SetForegroundWindow(window)

// Lists, updates or removes one of this process's top-level windows.
void Publish(HWND h, DWORD tid, const std::wstring& cls, const std::wstring& title, bool visible);
void Withdraw(HWND h);
// While held (counted), the changes are kept and written once the last hold
// ends (WindowListHold).
void HoldList(bool hold);

// A window of another live process: first match by class (case-insensitive)
// and/or exact title; null if none.
HWND Find(LPCWSTR cls, LPCWSTR title);

struct Info {
    DWORD pid = 0;
    DWORD tid = 0;
    bool visible = false;
    std::wstring cls;
    std::wstring title;
};
bool Exists(HWND h, Info* info = nullptr);

bool Post(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
bool Request(HWND h, uint16_t kind, UINT arg);

// Makes a window thread's epoll instance a reader of this process's socket
// (one waiting reader is woken for a datagram); false when this process
// takes no posts from other processes. A reader that is woken, or looks at
// its queue without waiting, calls Receive, which queues every datagram
// waiting for its window's thread.
bool AddReader(int epoll);
void Receive();

// The number of a registered message: the same name (compared case-insensitively)
// gives the same number in every process of this user, from 0xC000 up; 0 when full.
UINT RegisteredMessage(const std::wstring& foldedName);

// The folder the registrations live in (empty when no safe runtime folder exists).
const std::string& Folder();

}  // namespace kdx::ui::remote
