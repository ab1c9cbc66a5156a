#include "server/db/tables/TableSettings.h"

#include <mutex>

namespace kdx::tables {
namespace {
std::mutex g_mutex;
TableSettings g_settings;
std::shared_ptr<kdx::crypto::SecretBox> g_box;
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
}  // namespace kdx::tables
