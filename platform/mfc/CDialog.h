#pragma once
// CDialog: a modal or modeless dialog window. Until dialog templates are
// drawn, the window is a plain popup of the given template id; the dialog's
// own code (OnInitDialog, timers, commands) runs exactly as with a template.
#include "platform/mfc/CWnd.h"

class CDialog : public CWnd {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : templateId_(templateId), parent_(parent) {}

    // Modeless: creates the window (hidden) and runs OnInitDialog.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Creates, shows and runs the dialog until EndDialog; the window is
    // destroyed before it returns. -1 when the window could not be made.
    INT_PTR DoModal();
    // Modal: ends the loop with result. Modeless: hides the window.
    void EndDialog(int result);

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }

    UINT TemplateId() const { return templateId_; }
    bool IsModal() const { return modal_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override { OnCancel(); }

private:
    BOOL CreateWindowOnly();

    UINT templateId_;
    CWnd* parent_;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};
