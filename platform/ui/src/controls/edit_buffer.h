#pragma once
// The text of an edit control with its selection, limit and one level of
// undo; no window knowledge, so the editing rules can be tested alone.
#include <string>

namespace kdx::ui {

class EditBuffer {
public:
    static constexpr size_t kMaxLimit = 0x7FFFFFFE;

    const std::wstring& text() const { return text_; }
    size_t anchor() const { return anchor_; }
    size_t caret() const { return caret_; }
    size_t selStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t selEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool hasSelection() const { return anchor_ != caret_; }
    size_t limit() const { return limit_; }
    void setLimit(size_t n) { limit_ = n == 0 || n > kMaxLimit ? kMaxLimit : n; }

    // Replaces everything (no undo, no limit: the program's own text).
    void setText(std::wstring text);
    // Selection with the anchor at `anchor` and the caret at `caret`, each
    // kept within the text.
    void select(size_t anchor, size_t caret);
    // Moves the caret; with `extend` the anchor stays.
    void moveCaret(size_t to, bool extend);

    // Replaces the selection with `s`, cut to what the limit leaves; answers
    // false when something had to be cut (the caller reports EN_MAXTEXT).
    // `undoable`: the change can be taken back.
    bool replaceSelection(const std::wstring& s, bool undoable);
    // Backspace / Delete: the selection, else one character before / after.
    bool deleteBack();
    bool deleteForward();

    bool canUndo() const { return hasUndo_; }
    // Swaps with the state before the last change (so undo undoes itself).
    bool undo();
    void clearUndo() { hasUndo_ = false; }

    // One step left or right: a line break ("\r\n") is one step.
    size_t prevPos(size_t from) const;
    size_t nextPos(size_t from) const;

    // Word boundaries for Ctrl+arrows and double clicks.
    size_t wordLeft(size_t from) const;
    size_t wordRight(size_t from) const;
    void wordAt(size_t at, size_t* start, size_t* end) const;

private:
    void remember();

    std::wstring text_;
    size_t anchor_ = 0, caret_ = 0;
    size_t limit_ = kMaxLimit;
    std::wstring undoText_;
    size_t undoAnchor_ = 0, undoCaret_ = 0;
    bool hasUndo_ = false;
};

}  // namespace kdx::ui
