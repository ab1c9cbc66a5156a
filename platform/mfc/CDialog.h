#pragma once
// CDialog: a modal or modeless dialog made by the dialog manager from a
// dialog template of the resource module (AfxGetResourceHandle), children
// and all. The object is bound to the window before WM_INITDIALOG, so
// OnInitDialog, GetDlgItem and DDX_Control work there; the base OnInitDialog
// fills the controls (UpdateData(FALSE)).
//
// Keys: the framework's loops give each message to the PreTranslateMessage
// chain; CDialog's own PreTranslateMessage runs the dialog keyboard
// (IsDialogMessageW: Tab, Enter = IDOK or the default button, Escape =
// IDCANCEL), so a dialog that swallows keys overrides it and calls the base
// for the rest.
#include "platform/mfc/CWnd.h"

// Called with every dialog made from a template, before its OnInitDialog:
// a program sets the texts of its language there (the template's own texts
// are one language's), so no dialog shows its template's texts by mistake.
using DialogTextHook = void (*)(HWND dialog, UINT templateId);
void AfxSetDialogTextHook(DialogTextHook hook);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    static constexpr int kIdOk = IDOK;
    static constexpr int kIdCancel = IDCANCEL;

    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr) : templateId_(templateId), parent_(parent) {}

    // Modeless: makes the dialog (shown when its template says WS_VISIBLE)
    // and runs OnInitDialog. FALSE when the template is missing, a control
    // could not be made or the window exists already.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Disables the parent (else the main window), shows the dialog and runs
    // it until EndDialog; the parent is enabled again and the window
    // destroyed before it returns. -1 when the dialog could not be made.
    virtual INT_PTR DoModal();
    // Modal: ends the loop with `result`. Modeless: hides the window.
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    // Takes the values from the controls; ends with IDOK only when that succeeds.
    virtual void OnOK();
    virtual void OnCancel() { EndDialog(kIdCancel); }
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT TemplateId() const { return templateId_; }
    bool IsModal() const { return modal_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override { OnCancel(); }

private:
    static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL CreateFromTemplate(HWND owner);
    INT_PTR RunModalLoop();

    UINT templateId_;
    CWnd* parent_;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};
