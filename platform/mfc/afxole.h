#pragma once
// MFC's OLE drag and drop over platform/shell's (ole2.h): a data source that
// caches global memory blocks and runs the drag, the data object a drop
// target reads, and drop targets registered on windows. Drags stay inside
// the process (see ole2.h); OLE must be initialised on the thread first
// (AfxOleInit, OleInitialize), else Register fails.
//
// Sections: data object / data source / drop source and target
#include <memory>

#include "platform/mfc/CRect.h"
#include "platform/mfc/CWnd.h"
#include "platform/shell/ole2.h"

// ---- data object ------------------------------------------------------------------------------------
// The data of a drag as a drop target sees it. Holds a reference on the
// attached IDataObject until Release (or its destruction when attached with
// autoRelease).
class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() { Release(); }
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    void Attach(LPDATAOBJECT data, BOOL autoRelease = TRUE);
    LPDATAOBJECT Detach();
    void Release();

    BOOL IsDataAvailable(CLIPFORMAT format, LPFORMATETC formatEtc = nullptr);
    // The data in `format` in a global block of the caller's, freed with
    // GlobalFree; null when the data is not offered in that format.
    HGLOBAL GetGlobalData(CLIPFORMAT format, LPFORMATETC formatEtc = nullptr);
    // The medium as the source hands it out; the caller releases it
    // (ReleaseStgMedium).
    BOOL GetData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc = nullptr);

private:
    LPDATAOBJECT data_ = nullptr;
    bool autoRelease_ = true;
};

// ---- data source -----------------------------------------------------------------------------------
class COleDropSource;

// The data a drag offers: blocks of global memory by clipboard format. It may
// live on the stack of the code that starts the drag; drop targets that keep
// the IDataObject past the drag keep its data alive.
class COleDataSource {
public:
    COleDataSource();
    virtual ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes ownership of `block` (freed with the source or by Empty); a
    // second block of the same format replaces the first.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL block, LPFORMATETC formatEtc = nullptr);
    void Empty();

    // Runs the drag loop until the drop or its cancellation: the effect the
    // target performed, DROPEFFECT_NONE when cancelled or refused. A null
    // dropSource is the default one (drops when the left button goes up,
    // cancels on Escape). startRect is not used: the drag starts at once.
    DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startRect = nullptr, COleDropSource* dropSource = nullptr);

    // The IDataObject (not AddRef'd) handed to DoDragDrop.
    LPDATAOBJECT GetDataObject() const;

private:
    class Data;
    Data* data_;  // reference counted; this object holds one reference
};

// ---- drop source and target ---------------------------------------------------------------------------
class COleDropSource {
public:
    COleDropSource();
    virtual ~COleDropSource();
    COleDropSource(const COleDropSource&) = delete;
    COleDropSource& operator=(const COleDropSource&) = delete;

    // DRAGDROP_S_CANCEL on Escape, DRAGDROP_S_DROP when the left button is
    // up, else S_OK.
    virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
    virtual SCODE GiveFeedback(DROPEFFECT effect);

    LPDROPSOURCE GetInterface();

private:
    class Source;
    std::unique_ptr<Source> source_;
};

// A window's drop target. Points reach the handlers in the window's client
// coordinates. The target stays registered until Revoke, the window's
// destruction or the object's destruction.
class COleDropTarget {
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // FALSE when the window is not this process's, is registered already or
    // OLE is not initialised on the thread.
    BOOL Register(CWnd* wnd);
    void Revoke();

    // The effect the drop would have; DROPEFFECT_NONE refuses.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    // The drop: TRUE when it was taken. OnDropEx runs first; the default
    // answers (DROPEFFECT)-1, which hands the drop to OnDrop with the effect
    // OnDragOver answered last.
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT list, CPoint point);

private:
    class Target;
    Target* target_;  // reference counted; this object holds one reference
    HWND hwnd_ = nullptr;
};
