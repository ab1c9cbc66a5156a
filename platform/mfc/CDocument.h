#pragma once
// CDocument: the data behind one or more views. The document template
// makes it (from its CRuntimeClass), gives it its views and frames, and
// deletes it when it is closed (m_bAutoDelete).
//
// Files: OnOpenDocument and OnSaveDocument check that the file can be read
// or written and leave the contents to the class that has some (there is no
// serialisation archive); a document without contents opens any readable
// file. Closing a modified document asks "Save changes to <title>?"; Yes
// saves to its path (a document without a path cannot be saved here and
// the close is cancelled).
#include <vector>

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CString.h"

class CDocTemplate;
class CFrameWnd;
class CView;

class CDocument : public CCmdTarget {
    DECLARE_DYNCREATE(CDocument)
public:
    CDocument() = default;
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    // Retitles the frames that show the document.
    virtual void SetTitle(LPCWSTR title);
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(LPCWSTR path, BOOL addToMru = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // ---- views ----
    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& pos) const;
    // OnUpdate of every view but `sender`.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    // No views left: an auto-delete document closes itself.
    virtual void OnChangedViewList();

    // ---- life ----
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCWSTR path);
    virtual BOOL OnSaveDocument(LPCWSTR path);
    // Destroys the frames of the views, then the document (auto-delete).
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // May the frame close? Asks to save when it shows the document's last view.
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Asks "Save changes to <title>?" when modified; FALSE: cancelled.
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd*) {}

    // Itself, then its template.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

protected:
    std::vector<CView*> views_;
    friend class CDocTemplate;
};
