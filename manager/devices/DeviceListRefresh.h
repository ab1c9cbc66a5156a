#pragma once
// The device list refresh: the client's device map mirrors the server's
// device list (command 5). ParseDeviceList reads a reply into items before
// anything changes; ApplyDeviceList brings the map in line with them (new ids
// become device objects, known ids are updated through their setters,
// vanished ids are removed); DeviceListRefresher is the worker that repeats
// the refresh about once a minute and can be paused while the map is
// replaced or edited elsewhere.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CIDevice;

struct DEVICE_LIST_ITEM {
    uint32_t id = 0xFFFFFFFFu;
    uint32_t type = 0;
    std::string name;  // at most 127 bytes
    std::string addr;  // at most 254 bytes
    std::string rtspUser, rtspPassword, webUser, webPassword;
    std::string doorPin1, doorPin2;
    std::string deviceGroups;
    uint8_t protocol = 1;
    uint8_t trans = 0;
    uint8_t https = 0;
    uint8_t linkStatus = 10;
    uint16_t rtspPort = 554;
    uint16_t webPort = 443;
};

inline constexpr uint32_t kDeviceTypeGroup = 9;
inline constexpr size_t kMaxDeviceListItems = 1024;

// The items of a CMD_GET_DEVICES reply (the envelope with the payload under
// "data"), groups first, otherwise in the server's order. An unreadable
// reply gives no items. Texts longer than their field are cut to it.
std::vector<DEVICE_LIST_ITEM> ParseDeviceList(const char* reply, size_t length);

// 1 for four dotted decimal numbers each at most 255, else 2 (a host name).
uint32_t HostTypeOf(const std::string& addr);

// What the map change asks of the windows (each may be empty).
struct DeviceListHooks {
    std::function<void(CIDevice*)> inserted;  // a new device, not a group
    std::function<void(CIDevice*)> updated;   // a known device, its dirty mask set
    // A device the list no longer holds; without a hook it is removed here.
    // The frame's hook hands the removal to the user-interface thread.
    std::function<void(uint32_t id)> vanished;
    uint32_t transServerPort = 0;  // the server's port for new devices
};

// Brings TheDeviceMap() in line with the items; the highest id / 10 seen is
// kept in *highestIdTenth when given.
void ApplyDeviceList(const std::vector<DEVICE_LIST_ITEM>& items, const DeviceListHooks& hooks,
                     uint32_t* highestIdTenth = nullptr);

// A list the refresh worker fetched, on its way to the user-interface thread,
// which alone writes the device objects: the windows read them without a
// lock, and a save of the property page sets a device's fields and sends its
// record in one go, which a write from another thread in between would
// undo. A list fetched before the user-interface thread last fetched one
// itself (after a change of its own on the server) is out of date and
// dropped: applied, it would bring back what that change replaced.
class FetchedDeviceList {
public:
    // Taken before the fetch asks the server.
    uint64_t Ticket();
    // Keeps a fetched list; a later one replaces one not yet taken.
    void Offer(uint64_t ticket, std::vector<DEVICE_LIST_ITEM> items);
    // Lists whose fetch began before this call are out of date.
    void Supersede();
    // The waiting list unless it is out of date (none: nullopt); empties the slot.
    std::optional<std::vector<DEVICE_LIST_ITEM>> Take();

private:
    std::mutex mutex_;
    uint64_t generation_ = 0;
    uint64_t waitingTicket_ = 0;
    std::optional<std::vector<DEVICE_LIST_ITEM>> waiting_;
};

// The refresh worker: refresh, then up to 600 sleeps of sleepMs, again.
class DeviceListRefresher {
public:
    explicit DeviceListRefresher(std::function<void()> refresh) : refresh_(std::move(refresh)) {}
    ~DeviceListRefresher() { Stop(); }

    void Start(unsigned sleepMs);
    // Clears the run flag and joins (the current refresh finishes first).
    void Stop();
    // Asks for a pause and waits until the worker is outside a refresh.
    void Pause();
    void Resume();
    bool Running() const { return thread_.joinable(); }
    // Whether a pause is asked for (from Pause until Resume).
    bool PauseRequested();

private:
    void Run();

    std::function<void()> refresh_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool run_ = false;
    bool pauseRequested_ = false;
    bool paused_ = false;
    unsigned sleepMs_ = 100;
};

// The wait thread: it serves a request to open the device configuration
// window (mode 1 devices, 2 server, 3 network recorder) one at a time, with
// the refresh thread paused from before the window opens until it is closed.
// The window itself opens on the UI thread (`open` posts there); the UI
// thread calls Closed() when it is gone.
class DevCfgWaiter {
public:
    DevCfgWaiter(DeviceListRefresher* refresher, std::function<void(int mode)> open)
        : refresher_(refresher), open_(std::move(open)) {}
    ~DevCfgWaiter() { Stop(); }

    void Start();
    // Clears the run flag and joins; a window still open no longer holds the pause.
    void Stop();
    // The open request with its mode.
    void Request(int mode);
    void Closed();
    // The mode of the last request served.
    int Mode() const { return mode_; }

private:
    void Run();

    DeviceListRefresher* refresher_;
    std::function<void(int)> open_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool run_ = false;
    bool requested_ = false;
    bool open_now_ = false;
    int mode_ = 0;
};
