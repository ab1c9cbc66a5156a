// Sections: settings and sinks / log lines / station texts
#include "server/devices/DeviceSupport.h"

#include <ctime>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "egserver/NQEGServer.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSettings.h"

// ---- settings and sinks -------------------------------------------------------------

namespace {
// One lock for the settings and all three sinks. It is not recursive, so the functions below copy
// a sink under it and call the copy after release; a sink that itself logs or sets a sink would
// otherwise deadlock.
std::mutex g_lock;
DeviceSettings g_settings;
std::function<void(const std::string&)> g_logSink;
std::function<void(const std::string&)> g_eventSink;
std::function<void(UINT, WPARAM, LPARAM)> g_poster;
}  // namespace

void SetDeviceSettings(const DeviceSettings& settings) {
    std::lock_guard<std::mutex> g(g_lock);
    g_settings = settings;
}

DeviceSettings GetDeviceSettings() {
    std::lock_guard<std::mutex> g(g_lock);
    // Returns a whole copy taken under the lock, so a caller never sees half of a change.
    return g_settings;
}

void SetDeviceLogSink(std::function<void(const std::string& line)> sink) {
    std::lock_guard<std::mutex> g(g_lock);
    g_logSink = std::move(sink);
}

void SetClientEventSink(std::function<void(const std::string& json)> sink) {
    std::lock_guard<std::mutex> g(g_lock);
    g_eventSink = std::move(sink);
}

void SetDeviceWindowPoster(std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> poster) {
    std::lock_guard<std::mutex> g(g_lock);
    g_poster = std::move(poster);
}

void PostClientEvent(const std::string& json) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> g(g_lock);
        sink = g_eventSink;
    }
    if (sink)
        sink(json);
    else
        NQEGPostEventToClients(json.c_str());
}

void PostDeviceWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    std::function<void(UINT, WPARAM, LPARAM)> poster;
    {
        std::lock_guard<std::mutex> g(g_lock);
        poster = g_poster;
    }
    // Unlike log lines and client events, a window message has no default target: without a poster
    // it is dropped.
    if (poster) poster(message, wParam, lParam);
}

// ---- log lines -------------------------------------------------------------------------

void DeviceLog(const char* format, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    // Cuts a longer line to 1023 characters plus the terminator instead of running past the
    // buffer.
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> g(g_lock);
        sink = g_logSink;
    }
    if (sink)
        sink(line);
    else
        WriteLog("%s", line);
}

// ---- station texts ---------------------------------------------------------------------

bool StationText(const std::wstring& text, size_t maxChars, std::string* out, const char* what, uint32_t deviceId) {
    // Cleared first, so a refused text leaves an empty string and not the caller's old value.
    out->clear();
    // The limit counts wide characters before conversion and is inclusive: for a user name, 31
    // pass and 32 are refused.
    if (text.size() > maxChars) {
        DeviceLog("Device %u: the %s has %zu characters, more than the station takes (%zu); not sent", deviceId, what,
                  text.size(), maxChars);
        return false;
    }
    *out = kdx::ToNarrow(text, CP_ACP);
    // An empty result from a non-empty text marks a failed conversion. An empty text is valid and
    // returns true with an empty result.
    if (out->empty() != text.empty()) {
        DeviceLog("Device %u: the %s cannot be written in the code page; not sent", deviceId, what);
        return false;
    }
    return true;
}

uint32_t TodayYmd() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this local struct, so threads do not share the static buffer of localtime.
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: the values 130, 0 and 9 give 20300000 + 100 + 9
    // = 20300109.
    return static_cast<uint32_t>((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}
