#pragma once
// The notification area as this process sees it: one private GLib thread
// that serves the exported items, a control connection that watches the
// desktop's StatusNotifierWatcher, and the items themselves, one bus
// connection each (every item is exported at the same object path under its
// own well-known name).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/shell/src/icon_pixmap.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

namespace kdx::shell {

struct ItemState;

// What one Shell_NotifyIconW call asks for, already read out of the record.
struct IconChange {
    HWND hwnd = nullptr;
    UINT id = 0;
    bool setMessage = false;
    UINT callbackMessage = 0;
    bool setIcon = false;
    std::vector<IconPixmap> pixmaps;
    bool setTip = false;
    std::string tip;  // UTF-8
};

class TrayHost {
public:
    static TrayHost& Instance();

    bool Add(const IconChange& change);
    bool Modify(const IconChange& change);
    bool Delete(HWND hwnd, UINT id);
    bool Exists(HWND hwnd, UINT id);

    // On the GLib thread: the watcher's well-known name has a new owner.
    void OnWatcherOwnerForBus(const std::string& owner);

    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

private:
    struct Item;
    using Key = std::pair<HWND, UINT>;
    using Clock = std::chrono::steady_clock;

    TrayHost();
    ~TrayHost();

    // Runs fn on the GLib thread and waits for it.
    void RunOnBus(const std::function<void()>& fn);
    // A new connection to the bus at `address`, given up at `deadline`.
    GDBusConnection* Connect(const std::string& address, Clock::time_point deadline);
    bool EnsureControl(Clock::time_point deadline);
    void DropControl();
    // Items whose task bar went away (a new watcher, a closed bus) are gone.
    void Sweep();
    void Remove(Item& item, bool releaseName);
    void RememberAsker(HWND hwnd);

    std::mutex opMu_;  // one Shell_NotifyIconW at a time
    std::map<Key, std::unique_ptr<Item>> items_;
    GDBusConnection* control_ = nullptr;
    std::string address_;
    unsigned watchId_ = 0;
    unsigned nextSerial_ = 1;

    std::mutex sharedMu_;  // what the GLib thread touches too
    std::vector<std::shared_ptr<ItemState>> states_;
    std::vector<HWND> askers_;

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

}  // namespace kdx::shell
