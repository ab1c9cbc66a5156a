#pragma once
// One notification-area icon as a StatusNotifierItem object: its state, the
// properties a panel reads and the four methods a panel calls.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/shell/src/icon_pixmap.h"

typedef struct _GDBusConnection GDBusConnection;

namespace kdx::shell {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

struct ItemState {
    std::mutex mu;  // guards the fields below; read on the GLib thread
    HWND hwnd = nullptr;
    UINT id = 0;
    bool hasMessage = false;
    UINT callbackMessage = 0;
    std::string tip;
    std::vector<IconPixmap> pixmaps;

    std::string watcher;             // unique name of the watcher it registered with
    std::atomic<bool> stale{false};  // that watcher is gone: the icon is too
};

// Exports the item at kItemPath. Method calls and property reads are served in
// the thread-default main context of the calling thread. Returns the
// registration id, 0 on failure.
unsigned ExportItem(GDBusConnection* conn, const std::shared_ptr<ItemState>& state);

// Tells panels what changed.
void EmitChanged(GDBusConnection* conn, bool tip, bool icon);

}  // namespace kdx::shell
