/*
 * Puts a dialog template together in memory: the constructor fills in frame and font, Add appends
 * child controls, and Template joins the two and returns a pointer into the builder. Each string
 * goes through Keep, because the templates hold bare pointers.
 */
#include "platform/ui/src/commdlg/dialog_builder.h"

#include "platform/ui/winuser_controls.h"

namespace kdx::ui::fd {

DialogBuilder::DialogBuilder(std::wstring caption, short cx, short cy) {
    dialog_.id = -1;
    dialog_.name = Keep(L"KdxCommonDialog");
    dialog_.cx = cx;
    dialog_.cy = cy;
    dialog_.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialog_.caption = Keep(std::move(caption));
    dialog_.fontFace = Keep(L"MS Shell Dlg");
    dialog_.pointSize = 8;
    dialog_.weight = 400;
    dialog_.charSet = 1;
}

const wchar_t* DialogBuilder::Keep(std::wstring s) {
    // Growing a deque at its end doesn't move the elements, so pointers given out earlier stay
    // good.
    strings_.push_back(std::move(s));
    return strings_.back().c_str();
}

void DialogBuilder::Add(const wchar_t* cls, std::wstring text, int id, short x, short y, short cx, short cy,
                        DWORD style, DWORD exStyle) {
    kdx::res::ControlTemplate c{};
    c.className = Keep(cls);
    c.text = Keep(std::move(text));
    c.textId = -1;
    c.id = id;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.exStyle = exStyle;
    controls_.push_back(c);
}

const kdx::res::DialogTemplate* DialogBuilder::Template() {
    // Set at each call, since an Add may have moved the vector's storage.
    dialog_.controls = controls_.data();
    dialog_.controlCount = static_cast<int>(controls_.size());
    return &dialog_;
}

}  // namespace kdx::ui::fd
