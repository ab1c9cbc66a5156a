#pragma once
// A dialog template put together in code (the common dialogs have no
// resource script): controls in dialog units, texts kept alive with it.
#include <deque>
#include <string>
#include <vector>

#include "platform/res/winres.h"
#include "platform/ui/winuser.h"

namespace kdx::ui::fd {

class DialogBuilder {
public:
    DialogBuilder(std::wstring caption, short cx, short cy);
    void Add(const wchar_t* cls, std::wstring text, int id, short x, short y, short cx, short cy, DWORD style,
             DWORD exStyle = 0);
    // Valid while the builder lives; controls added later are not in it.
    const kdx::res::DialogTemplate* Template();

private:
    const wchar_t* Keep(std::wstring s);
    std::deque<std::wstring> strings_;
    std::vector<kdx::res::ControlTemplate> controls_;
    kdx::res::DialogTemplate dialog_{};
};

}  // namespace kdx::ui::fd
