// The test hook's table of verbs, built into the client with the verbs
// (KDX_TEST_VERBS) only: a client without them has no RegisterTestCommand
// to call, so none of its sources can register a verb and still link.
#include <map>
#include <mutex>

#include "manager/shell/TestCommands.h"

namespace kdxtest {
namespace {

// The table's mark, in a section of its own that stays in a stripped
// program: a check of a built client (manager/check_verb_table.sh) finds the
// table, which every registered verb needs, without symbols.
[[gnu::used, gnu::retain, gnu::section("kdx_test_verbs")]] const char kVerbTableMark[] = "kdxtest verb table";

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
