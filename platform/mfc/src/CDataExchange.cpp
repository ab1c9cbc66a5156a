// Sections: the exchange / numbers / text / buttons / lists / controls / validation
#include "platform/mfc/CDataExchange.h"

#include <cwchar>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>

#include "platform/mfc/CWinApp.h"
#include "platform/mfc/src/list_text.h"

// ---- the exchange ---------------------------------------------------------------------------
HWND CDataExchange::PrepareCtrl(int id) {
    // Without a dialog window the control counts as missing, and the exchange fails below.
    HWND ctrl = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
    // Recorded even when the control is missing. Fail and DDV_MaxChars use this id to find the
    // control that was exchanged last.
    m_idLastControl = static_cast<UINT>(id);
    m_bEditLastControl = FALSE;
    // An exchange with a control the dialog lacks is a mistake in the
    // dialog's code; it fails rather than writing anything.
    if (!ctrl) failed_ = true;
    return ctrl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND ctrl = PrepareCtrl(id);
    // Has to follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return ctrl;
}

// Setting failed_ turns the remaining exchange and validation calls of this pass into no-ops
// through Skip. The focus moves only while saving, when there is user input to correct.
void CDataExchange::Fail() {
    failed_ = true;
    if (!m_bSaveAndValidate || !m_pDlgWnd) return;
    HWND ctrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int>(m_idLastControl));
    if (!ctrl) return;
    ::SetFocus(ctrl);
    // Selects the whole text so that typing replaces the rejected entry.
    if (m_bEditLastControl) ::SendMessageW(ctrl, EM_SETSEL, 0, -1);
}

void CDataExchange::FailWithPrompt(LPCWSTR text) {
    // The box is shown before Fail sets the focus, so the focus ends up on the offending control
    // once the box has closed.
    kdx::mfc::MessageBoxOver(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr, text, MB_OK | MB_ICONEXCLAMATION);
    Fail();
}

namespace {
// Checked at the start of the exchange functions, so the first failure stops the pass. Values
// stored before it keep their new contents; nothing is rolled back.
bool Skip(CDataExchange* dx) { return !dx || dx->Failed(); }

CString TextOf(HWND ctrl) {
    CWnd* wnd = CWnd::FromHandle(ctrl);
    return wnd ? wnd->GetWindowText() : CString();
}

// ---- numbers ----------------------------------------------------------------------------------
// Decimal with optional blanks around it; a sign only where the type has one.
template <typename T>
std::optional<T> ParseInteger(const std::wstring& text) {
    size_t i = 0, end = text.size();
    while (i < end && std::iswspace(text[i])) ++i;
    while (end > i && std::iswspace(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        // An unsigned type refuses any minus sign, even in "-0"; a plus sign is accepted for both
        // kinds.
        if (negative && !std::numeric_limits<T>::is_signed) return std::nullopt;
        ++i;
    }
    // Nothing is left after the blanks and the sign: an empty field, or a lone "+" or "-".
    if (i == end) return std::nullopt;
    // Accumulated as a magnitude; the negative limit is one larger.
    using U = unsigned long long;
    // For a 32-bit int this is 2147483647, or 2147483648 after a minus sign.
    const U limit =
        negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1 : static_cast<U>(std::numeric_limits<T>::max());
    U magnitude = 0;
    for (; i < end; ++i) {
        // Only the digits 0 to 9 count, so inner blanks and group separators are refused: "1 000"
        // fails at the blank.
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<U>(text[i] - L'0');
        if (magnitude > limit) return std::nullopt;
    }
    if (!negative) return static_cast<T>(magnitude);
    // Subtracting one before and after the negation reaches the lowest value without overflowing:
    // for "-5" the magnitude 5 becomes 4, then -4, then -5.
    return static_cast<T>(-static_cast<long long>(magnitude - 1) - 1);
}

template <typename T>
void ExchangeNumber(CDataExchange* dx, int id, T& value) {
    if (Skip(dx)) return;
    HWND ctrl = dx->PrepareEditCtrl(id);
    // PrepareEditCtrl has already marked the exchange as failed.
    if (!ctrl) return;
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowTextW(ctrl, std::to_wstring(value).c_str());
        return;
    }
    // The value is assigned only after a successful parse; on bad input the variable keeps its old
    // number.
    if (auto parsed = ParseInteger<T>(TextOf(ctrl).str())) {
        value = *parsed;
        return;
    }
    // Empty, malformed and out-of-range text all end here with the same message.
    dx->FailWithPrompt(std::numeric_limits<T>::is_signed ? L"Please enter an integer."
                                                         : L"Please enter a positive integer.");
}

// ---- lists ----------------------------------------------------------------------------------------
struct ListMessages {
    // The initialisers of kCombo and kList are positional, so a change in this order must be made
    // in both tables.
    UINT getCurSel, setCurSel, getText, getTextLen, selectString, findStringExact;
};
constexpr ListMessages kCombo{CB_GETCURSEL,    CB_SETCURSEL,    CB_GETLBTEXT,
                              CB_GETLBTEXTLEN, CB_SELECTSTRING, CB_FINDSTRINGEXACT};
constexpr ListMessages kList{LB_GETCURSEL,  LB_SETCURSEL,    LB_GETTEXT,
                             LB_GETTEXTLEN, LB_SELECTSTRING, LB_FINDSTRINGEXACT};

void ExchangeIndex(CDataExchange* dx, int id, int& index, const ListMessages& m) {
    if (Skip(dx)) return;
    HWND ctrl = dx->PrepareCtrl(id);
    if (!ctrl) return;
    // With nothing selected the control answers -1, which is stored as the index; sending -1 the
    // other way clears the selection.
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageW(ctrl, m.getCurSel, 0, 0));
    else
        ::SendMessageW(ctrl, m.setCurSel, static_cast<WPARAM>(index), 0);
}

CString ItemText(HWND ctrl, int index, const ListMessages& m) {
    return kdx::mfc::ListItemText(ctrl, index, m.getTextLen, m.getText);
}

// A combo box whose own text is typed (CBS_SIMPLE, CBS_DROPDOWN).
bool HasEdit(HWND combo) {
    // The combo box type is a number in the two low style bits, not a set of flags: 1 is simple, 2
    // is drop-down and 3 is drop-down list, which has no edit field.
    const DWORD type = static_cast<DWORD>(::GetWindowLongW(combo, GWL_STYLE)) & 0x3;
    return type == CBS_SIMPLE || type == CBS_DROPDOWN;
}

void ExchangeString(CDataExchange* dx, int id, CString& value, const ListMessages& m, bool combo, bool exact) {
    if (Skip(dx)) return;
    HWND ctrl = dx->PrepareCtrl(id);
    if (!ctrl) return;
    // List boxes pass combo as false, so their style bits are never read as a combo box type.
    const bool typed = combo && HasEdit(ctrl);
    if (dx->m_bSaveAndValidate) {
        const int sel = static_cast<int>(::SendMessageW(ctrl, m.getCurSel, 0, 0));
        // Typed text takes precedence over the selection because it need not match any item.
        // Without an edit field, no selection gives an empty string.
        if (typed || sel < 0)
            value = typed ? TextOf(ctrl) : CString();
        else
            value = ItemText(ctrl, sel, m);
        return;
    }
    LRESULT found;
    if (exact) {
        // Starting at -1 searches the list from its top. This message only finds the item, so
        // selecting it is a separate step.
        found = ::SendMessageW(ctrl, m.findStringExact, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(value.GetString()));
        if (found >= 0) ::SendMessageW(ctrl, m.setCurSel, static_cast<WPARAM>(found), 0);
    } else {
        // Finds by prefix and selects in one message: "Re" selects "Red" here, while the exact
        // form would not find it.
        found =
            ::SendMessageW(ctrl, m.selectString, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
    }
    // A value that is not in the list can still be shown in an edit field. Other controls keep the
    // selection they had.
    if (found < 0 && typed) ::SetWindowTextW(ctrl, value.GetString());
}

bool IsRadio(HWND h) {
    // Room for "Button" and its terminator; a longer class name is cut to 15 characters and still
    // compares as different.
    wchar_t cls[16] = {};
    ::GetClassNameW(h, cls, 16);
    if (::wcscasecmp(cls, L"Button") != 0) return false;
    // Button kinds are numbers within the type mask, so they are compared as a whole, not tested
    // bit by bit.
    const DWORD type = static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}
}  // namespace

// ---- text ----------------------------------------------------------------------------------------
void DDX_Text(CDataExchange* dx, int id, CString& value) {
    if (Skip(dx)) return;
    HWND ctrl = dx->PrepareEditCtrl(id);
    if (!ctrl) return;
    if (dx->m_bSaveAndValidate)
        value = TextOf(ctrl);
    else
        ::SetWindowTextW(ctrl, value.GetString());
}

void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeNumber(dx, id, value); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeNumber(dx, id, value); }
void DDX_Text(CDataExchange* dx, int id, long& value) { ExchangeNumber(dx, id, value); }

// ---- buttons -----------------------------------------------------------------------------------------
void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (Skip(dx)) return;
    HWND ctrl = dx->PrepareCtrl(id);
    if (!ctrl) return;
    // The value is the raw check state: 0 is clear, 1 is checked and 2 is indeterminate for
    // three-state boxes.
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(ctrl, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(ctrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (Skip(dx)) return;
    HWND first = dx->PrepareCtrl(id);
    if (!first) return;
    // Stays -1 if no button in the group is checked.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // Walks the siblings in window order from the first button and ends at anything that is not a
    // radio button. For A, B and C with B checked, saving gives 1; loading 1 checks B and clears
    // the others.
    for (HWND h = first; h && IsRadio(h); h = ::GetWindow(h, GW_HWNDNEXT)) {
        // WS_GROUP on a later button starts the next group. The first button is exempt because it
        // normally carries the style itself.
        if (h != first && (::GetWindowLongW(h, GWL_STYLE) & WS_GROUP)) break;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

// ---- lists --------------------------------------------------------------------------------------------
void DDX_CBIndex(CDataExchange* dx, int id, int& index) { ExchangeIndex(dx, id, index, kCombo); }
void DDX_LBIndex(CDataExchange* dx, int id, int& index) { ExchangeIndex(dx, id, index, kList); }
// The last two arguments say whether the control is a combo box and whether the whole item must
// match.
void DDX_CBString(CDataExchange* dx, int id, CString& value) { ExchangeString(dx, id, value, kCombo, true, false); }
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) { ExchangeString(dx, id, value, kCombo, true, true); }
void DDX_LBString(CDataExchange* dx, int id, CString& value) { ExchangeString(dx, id, value, kList, false, false); }

// ---- controls -------------------------------------------------------------------------------------------
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // A control object that already has a window is left alone, so repeated passes in either
    // direction do not subclass it again.
    if (Skip(dx) || control.m_hWnd) return;
    if (HWND ctrl = dx->PrepareCtrl(id)) {
        if (!control.SubclassWindow(ctrl)) dx->Fail();  // the child belongs to another object
    }
}

// ---- validation -----------------------------------------------------------------------------------------
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
    // Both limits are allowed values. Call this straight after the DDX call for the same control,
    // since a failure puts the focus on the control exchanged last.
    if (Skip(dx) || !dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString text;
    text.Format(L"Please enter an integer between %d and %d.", minValue, maxValue);
    dx->FailWithPrompt(text);
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
    if (Skip(dx) || !dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString text;
    text.Format(L"Please enter an integer between %u and %u.", minValue, maxValue);
    dx->FailWithPrompt(text);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
    if (Skip(dx)) return;
    if (!dx->m_bSaveAndValidate) {
        // While loading, the limit goes to the edit control so that the user cannot type past it.
        // The flag makes sure the last control was exchanged as an edit.
        if (dx->m_pDlgWnd && dx->m_bEditLastControl)
            ::SendDlgItemMessageW(dx->m_pDlgWnd->m_hWnd, static_cast<int>(dx->m_idLastControl), EM_LIMITTEXT,
                                  static_cast<WPARAM>(maxChars), 0);
        return;
    }
    // A text of exactly maxChars characters passes.
    if (value.GetLength() <= maxChars) return;
    CString text;
    text.Format(L"Please enter no more than %d characters.", maxChars);
    dx->FailWithPrompt(text);
}
