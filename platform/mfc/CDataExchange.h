#pragma once
// Dialog data exchange: DoDataExchange lists, control by control, how a
// member and a control trade values; UpdateData(FALSE) fills the controls,
// UpdateData(TRUE) reads and checks them.
//
// A value that is refused (not a number, out of range, too long) is reported
// in a message box, the control gets the focus and the exchange fails: the
// remaining DDX_/DDV_ calls of that pass do nothing and UpdateData answers
// FALSE. Members before the refused control have already been written.
//
// Sections: the exchange / text / buttons / lists / controls / validation
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls -> members
    CWnd* m_pDlgWnd;
    // The control a following DDV_ call checks.
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;

    // The child with that id (recorded as the last control); null, and the
    // exchange failed, when the dialog has none.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Ends the exchange: the last control gets the focus (an edit with its
    // text selected). The caller has told the user why.
    void Fail();
    bool Failed() const { return failed_; }
    // Tells the user why a value is refused (a message box over the dialog),
    // then Fail.
    void FailWithPrompt(LPCWSTR text);

private:
    bool failed_ = false;
};

// ---- text ---------------------------------------------------------------------------------
// Numbers are decimal; surrounding blanks are allowed, anything else (or a
// value the member cannot hold) is refused with "Please enter an integer."
// ("Please enter a positive integer." for unsigned members).
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);  // also DWORD
void DDX_Text(CDataExchange* dx, int id, long& value);

// ---- buttons --------------------------------------------------------------------------------
// BST_UNCHECKED / BST_CHECKED / BST_INDETERMINATE.
void DDX_Check(CDataExchange* dx, int id, int& value);
// `id` is the first radio button of a group (the buttons up to the next
// WS_GROUP); value = the index of the checked one, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);

// ---- lists -----------------------------------------------------------------------------------
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// Saving: the selected entry's text (a drop-down's edit text when nothing is
// selected). Loading: selects the first entry starting with the value; a
// drop-down with an edit shows the value itself when none does.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
// As DDX_CBString, but loading selects only an entry equal to the value.
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);

// ---- controls ---------------------------------------------------------------------------------
// Binds `control` to the child once (by subclassing it), in either direction.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// ---- validation ----------------------------------------------------------------------------------
// Check the value of the DDX_ call just before, when saving.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
// Loading limits the edit to `maxChars`; saving refuses longer text.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
