#include "server/db/tables/TableSettings.h"

#include <mutex>

namespace kdx::tables {
namespace {
std::mutex g_mutex;
TableSettings g_settings;
std::shared_ptr<kdx::crypto::SecretBox> g_box;
std::function<void(const std::string&)> g_sink;
}  // namespace

void SetTableSettings(const TableSettings& s) {
    std::lock_guard lock(g_mutex);
    g_settings = s;
}
TableSettings GetTableSettings() {
    std::lock_guard lock(g_mutex);
    return g_settings;
}
void SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox> box) {
    std::lock_guard lock(g_mutex);
    g_box = std::move(box);
}
std::shared_ptr<kdx::crypto::SecretBox> GetSecretBox() {
    std::lock_guard lock(g_mutex);
    return g_box;
}
void SetEventSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}
void PostEvent(const std::string& json) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) sink(json);
}

}  // namespace kdx::tables
