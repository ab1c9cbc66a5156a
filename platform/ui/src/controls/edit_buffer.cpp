// EditBuffer: the edit control's text rules (see edit_buffer.h).
#include "platform/ui/src/controls/edit_buffer.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace kdx::ui {

namespace {
bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool IsWordChar(wchar_t c) { return !IsSpace(c) && !std::iswpunct(static_cast<wint_t>(c)); }
}  // namespace

void EditBuffer::setText(std::wstring text) {
    text_ = std::move(text);
    anchor_ = caret_ = 0;
    hasUndo_ = false;
}

void EditBuffer::select(size_t anchor, size_t caret) {
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
}

void EditBuffer::moveCaret(size_t to, bool extend) {
    caret_ = std::min(to, text_.size());
    if (!extend) anchor_ = caret_;
}

void EditBuffer::remember() {
    undoText_ = text_;
    undoAnchor_ = anchor_;
    undoCaret_ = caret_;
    hasUndo_ = true;
}

bool EditBuffer::replaceSelection(const std::wstring& s, bool undoable) {
    const size_t start = selStart(), end = selEnd();
    const size_t kept = text_.size() - (end - start);
    const size_t room = limit_ > kept ? limit_ - kept : 0;
    const bool whole = s.size() <= room;
    const std::wstring put = whole ? s : s.substr(0, room);
    if (put.empty() && start == end) return whole;
    if (undoable) remember();
    text_.replace(start, end - start, put);
    anchor_ = caret_ = start + put.size();
    return whole;
}

size_t EditBuffer::prevPos(size_t from) const {
    from = std::min(from, text_.size());
    if (from == 0) return 0;
    if (from >= 2 && text_[from - 2] == L'\r' && text_[from - 1] == L'\n') return from - 2;
    return from - 1;
}

size_t EditBuffer::nextPos(size_t from) const {
    if (from >= text_.size()) return text_.size();
    if (text_[from] == L'\r' && from + 1 < text_.size() && text_[from + 1] == L'\n') return from + 2;
    return from + 1;
}

bool EditBuffer::deleteBack() {
    if (!hasSelection()) {
        if (caret_ == 0) return false;
        anchor_ = prevPos(caret_);
    }
    replaceSelection(L"", true);
    return true;
}

bool EditBuffer::deleteForward() {
    if (!hasSelection()) {
        if (caret_ >= text_.size()) return false;
        anchor_ = nextPos(caret_);
    }
    replaceSelection(L"", true);
    return true;
}

bool EditBuffer::undo() {
    if (!hasUndo_) return false;
    std::swap(text_, undoText_);
    std::swap(anchor_, undoAnchor_);
    std::swap(caret_, undoCaret_);
    anchor_ = std::min(anchor_, text_.size());
    caret_ = std::min(caret_, text_.size());
    return true;
}

size_t EditBuffer::wordLeft(size_t from) const {
    size_t i = std::min(from, text_.size());
    while (i > 0 && IsSpace(text_[i - 1])) --i;
    while (i > 0 && !IsSpace(text_[i - 1])) --i;
    return i;
}

size_t EditBuffer::wordRight(size_t from) const {
    size_t i = std::min(from, text_.size());
    while (i < text_.size() && !IsSpace(text_[i])) ++i;
    while (i < text_.size() && IsSpace(text_[i])) ++i;
    return i;
}

void EditBuffer::wordAt(size_t at, size_t* start, size_t* end) const {
    size_t s = std::min(at, text_.size()), e = s;
    if (s < text_.size() && !IsWordChar(text_[s]) && s > 0 && IsWordChar(text_[s - 1])) --s, --e;
    const bool word = e < text_.size() && IsWordChar(text_[e]);
    auto same = [&](wchar_t c) { return word ? IsWordChar(c) : (!IsWordChar(c) && !IsSpace(c)) || IsSpace(c); };
    while (s > 0 && same(text_[s - 1])) --s;
    while (e < text_.size() && same(text_[e])) ++e;
    *start = s;
    *end = e;
}

}  // namespace kdx::ui
