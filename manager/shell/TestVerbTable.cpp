// The test hook's table of verbs, built into the client with the verbs
// (KDX_TEST_VERBS) only: a client without them has no RegisterTestCommand
// to call, so none of its sources can register a verb and still link.
#include <map>
#include <mutex>

#include "manager/shell/TestCommands.h"

namespace kdxtest {
namespace {

std::mutex& VerbLock() {
    static std::mutex m;
    return m;
}
std::map<std::string, TestCommand>& Verbs() {
    static std::map<std::string, TestCommand> verbs;
    return verbs;
}

}  // namespace

void RegisterTestCommand(const std::string& verb, TestCommand handler) {
    std::lock_guard lock(VerbLock());
    Verbs()[verb] = std::move(handler);
}

TestCommand FindTestCommand(const std::string& verb) {
    std::lock_guard lock(VerbLock());
    const auto it = Verbs().find(verb);
    return it == Verbs().end() ? TestCommand() : it->second;
}

}  // namespace kdxtest
