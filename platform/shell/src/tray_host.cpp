// The process's side of the notification area.
//
// Sections: bus helpers / the GLib thread / control connection and the
// watcher / items / adding, changing, removing
//
// Calls to the bus are made synchronously on the caller's thread, each bounded
// by the add's deadline, so that no desktop can hang a program's window. The
// GLib thread only serves: the items' methods and properties and the watcher's
// owner changes, which no blocking call ever holds up.
#include "platform/shell/src/tray_host.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>

#include "platform/shell/src/status_item.h"
#include "platform/ui/winuser.h"

namespace kdx::shell {

// How long NIM_ADD may look for the bus and its watcher before the caller is
// told there is no notification area (its window stays the way in), and how
// long a watcher that is there may then take to accept the icon.
constexpr auto kFindBudget = std::chrono::milliseconds(2000);
constexpr auto kRegisterBudget = std::chrono::milliseconds(2000);
constexpr int kRemoveTimeoutMs = 1000;
// Windows that asked for icons and get "TaskbarCreated"; dead ones are pruned.
constexpr size_t kMaxAskers = 1024;

struct TrayHost::Item {
    std::shared_ptr<ItemState> state;
    GDBusConnection* conn = nullptr;
    unsigned registration = 0;
    std::string name;
};

namespace {

// ---- bus helpers ------------------------------------------------------------------------
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

// The session bus as libdbus finds it, without starting one: the
// environment's address, else the user's bus socket in the runtime folder.
std::string SessionBusAddress() {
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return env;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    gchar* escaped = g_dbus_address_escape_value(path.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

int MsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(1, left.count()));
}

// A synchronous call to the bus daemon; null on error or time-out.
GVariant* CallBus(GDBusConnection* c, const char* method, GVariant* args, const char* replyType, int timeoutMs) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(c, kBusName, kBusPath, kBusName, method, args, G_VARIANT_TYPE(replyType),
                                              G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    g_clear_error(&error);
    return r;
}

// The unique name that owns `name`, empty when nobody does.
std::string OwnerOf(GDBusConnection* c, const char* name, int timeoutMs) {
    GVariant* r = CallBus(c, "GetNameOwner", g_variant_new("(s)", name), "(s)", timeoutMs);
    if (!r) return {};
    const char* owner = nullptr;
    g_variant_get(r, "(&s)", &owner);
    std::string out = owner ? owner : "";
    g_variant_unref(r);
    return out;
}

// Registers the item with the watcher; answers the unique name of the watcher
// that took it (empty on failure), because the well-known name may pass to
// another watcher at any moment.
std::string RegisterWithWatcher(GDBusConnection* c, const std::string& item, int timeoutMs) {
    GDBusMessage* call =
        g_dbus_message_new_method_call(kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem");
    g_dbus_message_set_body(call, g_variant_new("(s)", item.c_str()));
    // A desktop without a notification area must not have one started for us.
    g_dbus_message_set_flags(call, G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
    GError* error = nullptr;
    GDBusMessage* reply = g_dbus_connection_send_message_with_reply_sync(c, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                                                         timeoutMs, nullptr, nullptr, &error);
    g_object_unref(call);
    g_clear_error(&error);
    std::string watcher;
    if (reply && g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
        const char* sender = g_dbus_message_get_sender(reply);
        watcher = sender ? sender : "";
    }
    if (reply) g_object_unref(reply);
    return watcher;
}

void CloseConnection(GDBusConnection* c) {
    if (!c) return;
    if (!g_dbus_connection_is_closed(c)) g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
}

gboolean CancelNow(gpointer cancellable) {
    g_cancellable_cancel(G_CANCELLABLE(cancellable));
    return G_SOURCE_REMOVE;
}

struct Job {
    std::function<void()> fn;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
};

gboolean RunJob(gpointer data) {
    auto& job = **static_cast<std::shared_ptr<Job>*>(data);
    job.fn();
    {
        std::lock_guard lk(job.mu);
        job.done = true;
    }
    job.cv.notify_all();
    return G_SOURCE_REMOVE;
}

void FreeJob(gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); }

void OnNameOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args,
                        gpointer host);

}  // namespace

// ---- the GLib thread ---------------------------------------------------------------------------
TrayHost& TrayHost::Instance() {
    // Destroyed at unload: items leave the bus before the process does.
    static TrayHost host;
    return host;
}

TrayHost::TrayHost() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

TrayHost::~TrayHost() {
    {
        std::lock_guard lk(opMu_);
        for (auto& [key, item] : items_) Remove(*item, false);  // closing the connection frees the name
        items_.clear();
        DropControl();
        RunOnBus([] {});  // lets the registrations' clean-up run before the loop ends
    }
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void TrayHost::RunOnBus(const std::function<void()>& fn) {
    auto job = std::make_shared<Job>();
    job->fn = fn;
    GSource* idle = g_idle_source_new();
    g_source_set_priority(idle, G_PRIORITY_DEFAULT);
    g_source_set_callback(idle, RunJob, new std::shared_ptr<Job>(job), FreeJob);
    g_source_attach(idle, context_);
    g_source_unref(idle);
    std::unique_lock lk(job->mu);
    job->cv.wait(lk, [&] { return job->done; });
}

GDBusConnection* TrayHost::Connect(const std::string& address, Clock::time_point deadline) {
    // A peer that accepts and then never speaks would hold the handshake
    // forever; the GLib thread cancels it at the deadline.
    GCancellable* cancel = g_cancellable_new();
    GSource* timer = g_timeout_source_new(static_cast<guint>(MsLeft(deadline)));
    g_source_set_callback(timer, CancelNow, g_object_ref(cancel), g_object_unref);
    g_source_attach(timer, context_);
    GError* error = nullptr;
    GDBusConnection* c =
        g_dbus_connection_new_for_address_sync(address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, cancel, &error);
    g_source_destroy(timer);
    g_source_unref(timer);
    g_object_unref(cancel);
    g_clear_error(&error);
    return c;
}

// ---- control connection and the watcher -----------------------------------------------------------------
namespace {
void OnNameOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args,
                        gpointer host) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(sss)"))) return;
    g_variant_get(args, "(&s&s&s)", &name, &before, &after);
    if (after && *after) static_cast<TrayHost*>(host)->OnWatcherOwnerForBus(after);
}
}  // namespace

bool TrayHost::EnsureControl(Clock::time_point deadline) {
    if (control_ && g_dbus_connection_is_closed(control_)) DropControl();
    if (control_) return true;
    std::string address = SessionBusAddress();
    if (address.empty()) return false;
    GDBusConnection* c = Connect(address, deadline);
    if (!c) return false;
    control_ = c;
    address_ = address;
    // Subscribed from the GLib thread, so the signal is delivered there.
    RunOnBus([this] {
        watchId_ =
            g_dbus_connection_signal_subscribe(control_, kBusName, kBusName, "NameOwnerChanged", kBusPath, kWatcherName,
                                               G_DBUS_SIGNAL_FLAGS_NONE, OnNameOwnerChanged, this, nullptr);
    });
    return true;
}

void TrayHost::DropControl() {
    if (!control_) return;
    if (watchId_) g_dbus_connection_signal_unsubscribe(control_, watchId_);
    watchId_ = 0;
    CloseConnection(control_);
    control_ = nullptr;
}

// A new watcher is a new task bar: the icons shown by the old one are gone,
// and every window that asked for one hears "TaskbarCreated" and adds again.
void TrayHost::OnWatcherOwnerForBus(const std::string& owner) {
    std::vector<HWND> windows;
    {
        std::lock_guard lk(sharedMu_);
        for (auto& st : states_)
            if (st->watcher != owner) st->stale = true;
        std::erase_if(askers_, [](HWND h) { return !IsWindow(h); });
        windows = askers_;
    }
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    if (!taskbarCreated) return;
    for (HWND h : windows) PostMessageW(h, taskbarCreated, 0, 0);
}

void TrayHost::RememberAsker(HWND hwnd) {
    std::lock_guard lk(sharedMu_);
    if (std::find(askers_.begin(), askers_.end(), hwnd) != askers_.end()) return;
    if (askers_.size() >= kMaxAskers) std::erase_if(askers_, [](HWND h) { return !IsWindow(h); });
    if (askers_.size() < kMaxAskers) askers_.push_back(hwnd);
}

// ---- items ------------------------------------------------------------------------------------------
void TrayHost::Remove(Item& item, bool releaseName) {
    if (item.registration) g_dbus_connection_unregister_object(item.conn, item.registration);
    item.registration = 0;
    if (releaseName && !item.name.empty() && !g_dbus_connection_is_closed(item.conn)) {
        // Released before the connection closes, so that the name is gone
        // from the bus when NIM_DELETE returns.
        GVariant* r =
            CallBus(item.conn, "ReleaseName", g_variant_new("(s)", item.name.c_str()), "(u)", kRemoveTimeoutMs);
        if (r) g_variant_unref(r);
    }
    CloseConnection(item.conn);
    item.conn = nullptr;
    std::lock_guard lk(sharedMu_);
    std::erase(states_, item.state);
}

void TrayHost::Sweep() {
    for (auto it = items_.begin(); it != items_.end();) {
        Item& item = *it->second;
        bool closed = g_dbus_connection_is_closed(item.conn);
        if (closed || item.state->stale) {
            Remove(item, !closed);
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    if (control_ && g_dbus_connection_is_closed(control_)) DropControl();
}

// ---- adding, changing, removing -----------------------------------------------------------------------
bool TrayHost::Add(const IconChange& change) {
    auto deadline = Clock::now() + kFindBudget;
    std::lock_guard lk(opMu_);
    Sweep();
    if (!IsWindow(change.hwnd)) return false;
    RememberAsker(change.hwnd);
    const Key key{change.hwnd, change.id};
    if (items_.count(key)) return false;  // as on Windows: adding twice fails
    if (!EnsureControl(deadline)) return false;
    if (OwnerOf(control_, kWatcherName, MsLeft(deadline)).empty()) return false;  // no notification area
    deadline = Clock::now() + kRegisterBudget;

    auto item = std::make_unique<Item>();
    item->state = std::make_shared<ItemState>();
    ItemState& st = *item->state;
    st.hwnd = change.hwnd;
    st.id = change.id;
    st.hasMessage = change.setMessage;
    st.callbackMessage = change.callbackMessage;
    if (change.setTip) st.tip = change.tip;
    if (change.setIcon) st.pixmaps = change.pixmaps;

    item->conn = Connect(address_, deadline);
    if (!item->conn) return false;
    RunOnBus([&] { item->registration = ExportItem(item->conn, item->state); });
    item->name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(nextSerial_++);
    bool owned = false;
    if (item->registration) {
        // DO_NOT_QUEUE (4): the name is ours now or never.
        GVariant* r =
            CallBus(item->conn, "RequestName", g_variant_new("(su)", item->name.c_str(), 4u), "(u)", MsLeft(deadline));
        if (r) {
            guint32 result = 0;
            g_variant_get(r, "(u)", &result);
            owned = result == 1;  // primary owner
            g_variant_unref(r);
        }
    }
    if (!owned) {
        Remove(*item, false);
        return false;
    }
    std::string watcher = RegisterWithWatcher(item->conn, item->name, MsLeft(deadline));
    {
        std::lock_guard slk(sharedMu_);
        st.watcher = watcher;
        states_.push_back(item->state);
    }
    // The watcher that took the item must still be the watcher; one that
    // changed meanwhile has sent, or will send, "TaskbarCreated".
    if (watcher.empty() || OwnerOf(control_, kWatcherName, MsLeft(deadline)) != watcher) {
        Remove(*item, true);
        return false;
    }
    items_.emplace(key, std::move(item));
    return true;
}

bool TrayHost::Modify(const IconChange& change) {
    std::lock_guard lk(opMu_);
    Sweep();
    auto it = items_.find(Key{change.hwnd, change.id});
    if (it == items_.end()) return false;
    Item& item = *it->second;
    bool tipChanged = false;
    {
        ItemState& st = *item.state;
        std::lock_guard slk(st.mu);
        if (change.setMessage) {
            st.hasMessage = true;
            st.callbackMessage = change.callbackMessage;
        }
        if (change.setTip && change.tip != st.tip) {
            st.tip = change.tip;
            tipChanged = true;
        }
        if (change.setIcon) st.pixmaps = change.pixmaps;
    }
    EmitChanged(item.conn, tipChanged, change.setIcon);
    return true;
}

bool TrayHost::Delete(HWND hwnd, UINT id) {
    std::lock_guard lk(opMu_);
    Sweep();
    auto it = items_.find(Key{hwnd, id});
    if (it == items_.end()) return false;
    Remove(*it->second, true);
    items_.erase(it);
    return true;
}

bool TrayHost::Exists(HWND hwnd, UINT id) {
    std::lock_guard lk(opMu_);
    Sweep();
    return items_.count(Key{hwnd, id}) != 0;
}

}  // namespace kdx::shell
