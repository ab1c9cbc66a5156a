/*
 * Keeps the open dialogs in one list in opening order, so the last entry is the one on top.
 */
#include "manager/personnel/OpenDialogs.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace personnel {
namespace {
std::vector<std::pair<CDialog*, std::string>>& Open() {
    static std::vector<std::pair<CDialog*, std::string>> open;
    return open;
}
}  // namespace

void DialogOpened(CDialog* dialog, const char* name) {
    // Leaving first keeps a dialog from being listed twice and moves one that is announced again
    // to the top.
    DialogClosed(dialog);
    Open().emplace_back(dialog, name);
}

void DialogClosed(CDialog* dialog) {
    auto& open = Open();
    open.erase(std::remove_if(open.begin(), open.end(), [&](const auto& d) { return d.first == dialog; }), open.end());
}

CDialog* TopDialog(std::string* name) {
    auto& open = Open();
    if (open.empty()) {
        if (name) name->clear();
        return nullptr;
    }
    if (name) *name = open.back().second;
    return open.back().first;
}

}  // namespace personnel
