// Sections: title and path / views / life / commands
#include "platform/mfc/CDocument.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/paths.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"

// Keeps a document's title, path and list of views, and carries it through new, open, save and
// close. AddView and RemoveView change the list and the view's back pointer together, then call
// OnChangedViewList, which closes an auto-delete document once the list is empty. Closing can
// therefore start from the document or from its last view, and it may end in the document deleting
// itself.
IMPLEMENT_DYNCREATE(CDocument, CCmdTarget)

CDocument::~CDocument() {
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
    // A view may outlive the document, so its back pointer is cleared, unless it already points to
    // another document.
    for (CView* view : views_)
        if (view->m_pDocument == this) view->m_pDocument = nullptr;
}

// ---- title and path -----------------------------------------------------------------------------
void CDocument::SetTitle(LPCWSTR title) {
    m_strTitle = title;
    for (CView* view : views_)
        if (CFrameWnd* frame = view->GetParentFrame()) frame->DelayUpdateFrameTitle();
}

void CDocument::SetPathName(LPCWSTR path, BOOL addToMru) {
    m_strPathName = path;
    // The title is the file's name.
    CString name(path);
    // ReverseFind gives -1 when nothing is found, so a bare name is kept whole by Mid(0). For
    // "C:\a\b.txt" the cut is 4 and the title becomes "b.txt".
    const int cut = std::max(name.ReverseFind(L'/'), name.ReverseFind(L'\\'));
    SetTitle(name.Mid(cut + 1));
    if (addToMru)
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

// ---- views ------------------------------------------------------------------------------------------
void CDocument::AddView(CView* view) {
    if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
    views_.push_back(view);
    view->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    view->m_pDocument = nullptr;
    // This comes last because it may delete the document; no member may be touched after it.
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const {
    return views_.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& pos) const {
    // A position is the index plus one, so that index 0 differs from null. With two views,
    // position 1 gives view 0 and becomes 2, which gives view 1 and becomes null.
    const size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
    if (!pos || index >= views_.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index + 1 < views_.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 2)) : nullptr;
    return views_[index];
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
    // The loop walks a copy, because OnUpdate may change views_ and invalidate its iterators. A
    // null sender updates every view.
    const std::vector<CView*> views = views_;
    for (CView* view : views)
        if (view != sender) view->OnUpdate(sender, hint, hintObject);
}

void CDocument::OnChangedViewList() {
    if (views_.empty() && m_bAutoDelete) OnCloseDocument();
}

// ---- life ----------------------------------------------------------------------------------------------
BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCWSTR path) {
    // A null or empty path takes the same failure route as a file that cannot be opened.
    const std::string name = path && *path ? kdx::MapPath(path) : std::string();
    std::FILE* f = name.empty() ? nullptr : std::fopen(name.c_str(), "rb");
    if (!f) {
        AfxMessageBox(L"Failed to open document.", MB_ICONEXCLAMATION);
        return FALSE;
    }
    std::fclose(f);
    // The old contents go only after the file has proved openable, so a failed open leaves the
    // document as it was.
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCWSTR path) {
    const std::string name = path && *path ? kdx::MapPath(path) : std::string();
    // Append mode creates a missing file but does not truncate an existing one.
    std::FILE* f = name.empty() ? nullptr : std::fopen(name.c_str(), "ab");
    if (!f) {
        AfxMessageBox(L"Failed to save document.", MB_ICONEXCLAMATION);
        return FALSE;
    }
    std::fclose(f);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    // Destroying the frames destroys the views; the last one to go would
    // close the document again, so auto-delete waits until the end.
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    // Each pass takes the front view off the list, by way of its frame or directly, so the loop
    // ends.
    while (!views_.empty()) {
        CView* view = views_.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && frame->m_hWnd) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        } else {
            RemoveView(view);
        }
        // A view whose frame did not take it with it leaves the list itself.
        if (!views_.empty() && views_.front() == view) RemoveView(view);
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
    // Another frame still shows the document: no question.
    for (CView* view : views_)
        if (view->GetParentFrame() != frame) return TRUE;
    return SaveModified();
}

// FALSE tells the caller to stop closing: on Cancel, on Yes without a path, or when saving fails.
// No returns TRUE and leaves the changes unsaved.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CString name = m_strTitle.IsEmpty() ? CString(L"Untitled") : m_strTitle;
    CString prompt;
    prompt.Format(L"Save changes to %ls?", name.GetString());
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return FALSE;
    case IDYES:
        // There is no file chooser here: a document without a path cannot be saved.
        if (m_strPathName.IsEmpty()) return FALSE;
        return OnSaveDocument(m_strPathName);
    default: return TRUE;
    }
}

// ---- commands ------------------------------------------------------------------------------------------------
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
