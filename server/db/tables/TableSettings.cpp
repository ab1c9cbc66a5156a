#include "server/db/tables/TableSettings.h"

#include <mutex>

#include "platform/db/connection.h"

namespace kdx::tables {
namespace {
std::mutex g_mutex;
TableSettings g_settings;
std::shared_ptr<kdx::crypto::SecretBox> g_box;
std::function<void(int)> g_failureSink;
SlowWorkRunner g_slowWork;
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
void SetDbFailureSink(std::function<void(int stringId)> sink) {
    std::lock_guard lock(g_mutex);
    g_failureSink = std::move(sink);
}
void ReportDbFailure() {
    std::function<void(int)> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_failureSink;
    }
    if (sink) sink(kStrDbOperationFailed);
}
void SetSlowWorkRunner(SlowWorkRunner runner) {
    std::lock_guard lock(g_mutex);
    g_slowWork = std::move(runner);
}
void RunSlowWork(const std::function<void()>& work) {
    SlowWorkRunner runner;
    {
        std::lock_guard lock(g_mutex);
        runner = g_slowWork;
    }
    // The runner gives up the request lock meanwhile; a thread inside a
    // transaction holds the store's lock, and taking the request lock again
    // after it would invert the order every request takes them in (request
    // lock, then store) and deadlock against a request waiting for the store.
    if (runner && !kdx::db::Transaction::HeldOnThisThread())
        runner(work);
    else
        work();
}
}  // namespace kdx::tables
