// Sections: CDocTemplate / CSingleDocTemplate
#include "platform/mfc/CDocTemplate.h"

#include "platform/mfc/CDocument.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

// ---- CDocTemplate ----------------------------------------------------------------------------------
CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {
    // One string resource holds several parts separated by newlines, which GetDocString cuts out
    // on demand. The same id is passed to LoadFrame later.
    m_strDocStrings = AfxLoadString(resourceId);
}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const {
    // Skips one newline for each part before the wanted one. In "A\nB\nC", index 1 finds the
    // newline at 1, moves pos to 2, finds the next one at 3 and returns "B".
    int pos = 0;
    const CString& all = m_strDocStrings;
    for (int part = 0; part < index; ++part) {
        const int cut = all.Find(L'\n', pos);
        if (cut < 0) {
            text.Empty();
            return FALSE;
        }
        pos = cut + 1;
    }
    const int end = all.Find(L'\n', pos);
    text = end < 0 ? all.Mid(pos) : all.Mid(pos, end - pos);
    // A part that exists but is empty gives FALSE, just like a missing one.
    return !text.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass) return nullptr;
    CObject* made = m_pDocClass->CreateObject();
    // The class is chosen at run time, so the object is checked before use; anything that is not a
    // CDocument is deleted, and null is harmless here.
    auto* doc = dynamic_cast<CDocument*>(made);
    if (!doc) {
        delete made;
        return nullptr;
    }
    // Virtual, so a derived template can record the document in its own list as well.
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
    // Tells the frame which document, view class and template to use while it creates its
    // contents. It lives on the stack, so its address must not be kept after LoadFrame.
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!m_pFrameClass) return nullptr;
    CObject* made = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(made);
    if (!frame) {
        delete made;
        return nullptr;
    }
    // On failure the frame has deleted itself.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
    frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
    CString title;
    if (!GetDocString(title, fileNewName) || title.IsEmpty()) title = L"Untitled";
    doc->SetTitle(title);
}

void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* doc) {
    // A document that now belongs to another template keeps its link.
    if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    // Takes the first document again on each round, so the loop ends only because closing a
    // document removes it from the template.
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* doc = GetNextDoc(pos);
        if (!doc) break;
        doc->OnCloseDocument();
        pos = GetFirstDocPosition();  // the list changed
    }
}

BOOL CDocTemplate::SaveAllModified() {
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* doc = GetNextDoc(pos);
        // The first document that refuses, for instance because the user cancelled, stops the
        // whole request. Nothing is closed here.
        if (doc && !doc->SaveModified()) return FALSE;
    }
    return TRUE;
}

// ---- CSingleDocTemplate ------------------------------------------------------------------------------
CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                       CRuntimeClass* viewClass)
    : CDocTemplate(resourceId, docClass, frameClass, viewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc) {
        // The document outlives its frame only when the program never closed it.
        m_pOnlyDoc->m_pDocTemplate = nullptr;
        // The document itself is not deleted; only the links are cut, so it does not point at a
        // destroyed template.
        m_pOnlyDoc = nullptr;
    }
}

void CSingleDocTemplate::AddDocument(CDocument* doc) {
    CDocTemplate::AddDocument(doc);
    // There is a single slot, so a newly added document replaces the one remembered before.
    m_pOnlyDoc = doc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* doc) {
    CDocTemplate::RemoveDocument(doc);
    if (m_pOnlyDoc == doc) m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const {
    // With at most one document, the position is only a non-null marker and must never be
    // dereferenced.
    return m_pOnlyDoc ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(1)) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& pos) const {
    CDocument* doc = pos ? m_pOnlyDoc : nullptr;
    // Ends the caller's loop after the single document.
    pos = nullptr;
    return doc;
}

// A null path makes a new, empty document; otherwise the file is opened. The existing document and
// its frame are reused where possible, and null is returned if the user keeps the old contents or
// a step fails.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCWSTR path, BOOL makeVisible) {
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc) {
        // Reused: the old contents may need saving first.
        if (!doc->SaveModified()) return nullptr;
        // The frame is reached through the document's first view. A document without views leaves
        // it null and gets a new frame below.
        if (POSITION pos = doc->GetFirstViewPosition())
            if (CView* view = doc->GetNextView(pos)) frame = view->GetParentFrame();
    } else {
        doc = CreateNewDocument();
        if (!doc) {
            AfxMessageBox(L"Failed to create empty document.", MB_ICONEXCLAMATION);
            return nullptr;
        }
        created = true;
    }
    if (created || !frame) {
        // The frame must not close the document while it is being made.
        const BOOL autoDelete = doc->m_bAutoDelete;
        doc->m_bAutoDelete = FALSE;
        frame = CreateNewFrame(doc, nullptr);
        doc->m_bAutoDelete = autoDelete;
        if (!frame) {
            AfxMessageBox(L"Failed to create empty document.", MB_ICONEXCLAMATION);
            // The document still exists at this point, because automatic deletion was off while
            // the frame was being made.
            delete doc;
            return nullptr;
        }
    }
    if (!path) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            if (created) frame->DestroyWindow();  // takes the document with it
            return nullptr;
        }
    } else {
        if (!doc->OnOpenDocument(path)) {
            // Only a frame made in this call is destroyed; a reused window stays open when loading
            // fails.
            if (created) frame->DestroyWindow();
            return nullptr;
        }
        // Set only after a successful load, so a failed open does not give the document the new
        // path.
        doc->SetPathName(path);
    }
    CWinApp* app = AfxGetApp();
    // The first frame becomes the application's main window; one that is already set is kept.
    if (created && app && !app->m_pMainWnd) app->m_pMainWnd = frame;
    // Comes last, so the views get their initial update with the document already filled.
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}
