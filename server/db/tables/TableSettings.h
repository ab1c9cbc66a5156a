#pragma once
// Settings and hooks of the table operations, set once by the application at
// start-up before the listener runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kdx::crypto {
class SecretBox;
}

namespace kdx::tables {

struct TableSettings {
    // PBKDF2 rounds of new operator verifiers.
    uint32_t verifierIterations = 600000;
    // The master operator's first password (the install's setting). An
    // account that holds it may only change it; empty: no such restriction.
    std::string factoryPassword = {};
};

void SetTableSettings(const TableSettings& settings);
TableSettings GetTableSettings();

// The box that seals device secrets in tbDevice. Without one, device
// secrets cannot be written (the operations fail) and sealed values cannot
// be read (they read as empty).
void SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox> box);
std::shared_ptr<kdx::crypto::SecretBox> GetSecretBox();

// Where the table operations report a failed database operation for the
// operator (the server's string 235): shown on a display, else logged. It
// may be called on any thread and must not wait for an answer. Unset: the
// database log alone.
void SetDbFailureSink(std::function<void(int stringId)> sink);

// Slow work of an account write that reads no shared state (a verifier's
// key derivation) goes through this runner, which the application sets to
// run it outside the listener's request lock; the caller reads what it
// relies on after the work, not before. Unset, or on a thread inside a
// store transaction: the work runs as it is, under the lock.
using SlowWorkRunner = std::function<void(const std::function<void()>& work)>;
void SetSlowWorkRunner(SlowWorkRunner runner);
void RunSlowWork(const std::function<void()>& work);
void ReportDbFailure();
inline constexpr int kStrDbOperationFailed = 235;

}  // namespace kdx::tables
