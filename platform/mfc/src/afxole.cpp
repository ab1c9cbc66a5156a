// Sections: initialisation / data object / data source / drop source / drop target
#include "platform/mfc/afxole.h"

#include <atomic>
#include <cstring>
#include <map>

#include "platform/mfc/CWinApp.h"

namespace {
FORMATETC GlobalFormat(CLIPFORMAT format, LPFORMATETC given) {
    // A caller's FORMATETC is taken whole, and the format argument is then ignored.
    if (given) return *given;
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// A copy of a global block, or null.
HGLOBAL CopyBlock(HGLOBAL from) {
    // GlobalSize reports the allocated size, which may exceed what was asked for, so a copy can
    // carry extra bytes at its end.
    const SIZE_T size = GlobalSize(from);
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!to) return nullptr;
    const void* src = GlobalLock(from);
    void* dst = GlobalLock(to);
    if (src && dst && size) std::memcpy(dst, src, size);
    GlobalUnlock(to);
    GlobalUnlock(from);
    return to;
}

// IUnknown for an object of one interface, freed at its last Release.
template <class Interface, const IID& kIid>
class Counted : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kIid)) return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because no member may be read once the object has deleted
        // itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Protected, so outside code has to give the object up through Release instead of deleting it.
    virtual ~Counted() = default;

private:
    // Starts at one: whoever creates the object already holds a reference and owes one Release.
    std::atomic<ULONG> refs_{1};
};

// OLE passes drag positions in screen coordinates, while the drop handlers receive client ones.
POINT ClientPoint(HWND hwnd, POINTL pt) {
    POINT p{pt.x, pt.y};
    ScreenToClient(hwnd, &p);
    return p;
}
}  // namespace

// ---- initialisation ------------------------------------------------------------------------------
BOOL AfxOleInit() { return SUCCEEDED(OleInitialize(nullptr)) ? TRUE : FALSE; }

// ---- data object ------------------------------------------------------------------------------------
void COleDataObject::Attach(LPDATAOBJECT data, BOOL autoRelease) {
    // The object held before is let go first. No AddRef is made here: with autoRelease the wrapper
    // takes over a reference the caller already has.
    Release();
    data_ = data;
    autoRelease_ = autoRelease != FALSE;
}

// Hands the pointer back without releasing it, so a reference the wrapper would have released
// becomes the caller's to release.
LPDATAOBJECT COleDataObject::Detach() {
    LPDATAOBJECT data = data_;
    data_ = nullptr;
    return data;
}

void COleDataObject::Release() {
    // Without autoRelease the pointer is merely forgotten, and its reference stays with whoever
    // attached it.
    if (data_ && autoRelease_) data_->Release();
    data_ = nullptr;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, LPFORMATETC formatEtc) {
    if (!data_) return FALSE;
    FORMATETC f = GlobalFormat(format, formatEtc);
    // Compared with S_OK rather than tested by SUCCEEDED, so a success code such as S_FALSE still
    // counts as not available.
    return data_->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc) {
    if (!data_ || !medium) return FALSE;
    FORMATETC f = GlobalFormat(format, formatEtc);
    *medium = STGMEDIUM{};
    // The medium was cleared just above, so the source fills a blank one and no stale handle or
    // releaser is left from the caller.
    return data_->GetData(&f, medium) == S_OK;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, LPFORMATETC formatEtc) {
    STGMEDIUM medium{};
    if (!GetData(format, &medium, formatEtc)) return nullptr;
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        // A medium of another kind cannot be returned as an HGLOBAL, so it is freed here rather
        // than leaked.
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    // A block the source keeps (it names a releaser) is copied: the caller
    // frees what it gets.
    if (!medium.pUnkForRelease) return medium.hGlobal;
    // The copy has to come before ReleaseStgMedium, after which the source may free the block. If
    // copying fails, the medium is still released and the caller gets null.
    HGLOBAL copy = CopyBlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return copy;
}

// ---- data source -----------------------------------------------------------------------------------
class COleDataSource::Data final : public Counted<IDataObject, IID_IDataObject> {
public:
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // This check also guards the lookup below: once it passes, the format is non-null and has
        // an entry, so at() does not throw.
        const HRESULT ok = QueryGetData(format);
        if (ok != S_OK) return ok;
        if (!medium) return E_POINTER;
        // The receiver gets its own block, so the cached one stays here and can be served again.
        HGLOBAL copy = CopyBlock(blocks_.at(format->cfFormat));
        if (!copy) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        // A null releaser tells the receiver to free the block itself. GetGlobalData therefore
        // returns it without copying a second time.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override {
        if (!format) return E_POINTER;
        if (!blocks_.count(format->cfFormat)) return DV_E_FORMATETC;
        // tymed is a set of bits, so a request for TYMED_HGLOBAL | TYMED_ISTREAM passes and is
        // answered with global memory.
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        return S_OK;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // Takes ownership of the block. Caching a format again frees the earlier block, unless the
    // same handle is passed, which must not be freed while it stays in the map.
    void Cache(CLIPFORMAT format, HGLOBAL block) {
        auto [at, added] = blocks_.emplace(format, block);
        if (!added) {
            if (at->second != block) GlobalFree(at->second);
            at->second = block;
        }
    }
    void Empty() {
        for (auto& [format, block] : blocks_) GlobalFree(block);
        blocks_.clear();
    }

private:
    // Runs at the last Release, so cached blocks outlive the COleDataSource while someone else
    // still holds the data object.
    ~Data() override { Empty(); }
    std::map<CLIPFORMAT, HGLOBAL> blocks_;
};

COleDataSource::COleDataSource() : data_(new Data) {}
COleDataSource::~COleDataSource() { data_->Release(); }

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL block, LPFORMATETC formatEtc) {
    // Null is turned away, so the map holds no null handles for GetData to copy.
    if (!block) return;
    // Of formatEtc only cfFormat is used; when it is given, it overrides the format argument.
    data_->Cache(formatEtc ? formatEtc->cfFormat : format, block);
}

// Data objects handed out earlier are this same object, so they lose their formats too.
void COleDataSource::Empty() { data_->Empty(); }

// No reference is added: a caller that keeps the pointer past this source's lifetime must AddRef
// it.
LPDATAOBJECT COleDataSource::GetDataObject() const { return data_; }

DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, LPCRECT, COleDropSource* dropSource) {
    // Serves when the caller passes no drop source. It sits on the stack, which suffices because
    // the drag loop ends before this function returns.
    COleDropSource fallback;
    COleDropSource* source = dropSource ? dropSource : &fallback;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = ::DoDragDrop(data_, source->GetInterface(), effects, &effect);
    // Only a completed drop reports its effect. After a cancel or an error the answer is
    // DROPEFFECT_NONE, whatever the loop left in effect.
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

// ---- drop source ------------------------------------------------------------------------------------
// Lives as long as its COleDropSource, which outlives the drag loop that uses it.
class COleDropSource::Source final : public IDropSource {
public:
    explicit Source(COleDropSource* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropSource)) return E_NOINTERFACE;
        *object = static_cast<IDropSource*>(this);
        return S_OK;
    }
    // The count is fixed because the owner's unique_ptr frees this object; a Release from OLE must
    // not delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override { return owner_->QueryContinueDrag(escape, keys); }
    HRESULT GiveFeedback(DWORD effect) override { return owner_->GiveFeedback(effect); }

private:
    COleDropSource* owner_;
};

COleDropSource::COleDropSource() : source_(std::make_unique<Source>(this)) {}
COleDropSource::~COleDropSource() = default;

SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    // Escape is tested first, so it cancels even if the button is up in the same call. Otherwise
    // the left button decides: MK_LBUTTON | MK_CONTROL goes on dragging, MK_CONTROL alone drops.
    if (escapePressed) return DRAGDROP_S_CANCEL;
    return (keyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

LPDROPSOURCE COleDropSource::GetInterface() { return source_.get(); }

// ---- drop target ------------------------------------------------------------------------------------
// Registered with the window (which holds a reference until it is revoked or
// destroyed); forwards to its COleDropTarget while that exists.
class COleDropTarget::Target final : public Counted<IDropTarget, IID_IDropTarget> {
public:
    explicit Target(COleDropTarget* owner) : owner_(owner) {}
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override {
        if (!effect) return E_POINTER;
        data_.Release();
        if (data) {
            // OLE only lends the pointer for the call. The extra reference is the one data_ later
            // releases, so the object stays usable through DragOver until DragLeave or Drop.
            data->AddRef();
            data_.Attach(data, TRUE);
        }
        *effect = DROPEFFECT_NONE;
        // With the owner gone or the window destroyed, the drag is still answered with S_OK, but
        // with no effect allowed.
        if (owner_ && IsWindow(hwnd_))
            *effect = owner_->OnDragEnter(CWnd::FromHandle(hwnd_), &data_, keyState, ClientPoint(hwnd_, pt));
        return S_OK;
    }
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override {
        if (!effect) return E_POINTER;
        *effect = DROPEFFECT_NONE;
        if (owner_ && IsWindow(hwnd_))
            *effect = owner_->OnDragOver(CWnd::FromHandle(hwnd_), &data_, keyState, ClientPoint(hwnd_, pt));
        return S_OK;
    }
    HRESULT DragLeave() override {
        if (owner_ && IsWindow(hwnd_)) owner_->OnDragLeave(CWnd::FromHandle(hwnd_));
        // Released after the handler has run, so the source's object is not held once the drag has
        // left.
        data_.Release();
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override {
        if (!effect) return E_POINTER;
        // effect carries the allowed effects in and the result out, so the incoming value is saved
        // before it is overwritten.
        const DWORD offered = *effect;
        *effect = DROPEFFECT_NONE;
        if (data) {
            data->AddRef();
            data_.Attach(data, TRUE);
        }
        if (owner_ && IsWindow(hwnd_)) {
            CWnd* wnd = CWnd::FromHandle(hwnd_);
            const CPoint point = ClientPoint(hwnd_, pt);
            // The effect of the drop is the one the target answers at its point.
            const DROPEFFECT over = owner_->OnDragOver(wnd, &data_, keyState, point);
            // OnDropEx is asked first, and -1 means it did not handle the drop. OnDrop then runs
            // only if OnDragOver accepted: with over = DROPEFFECT_COPY and OnDrop returning TRUE,
            // COPY is reported; if OnDrop returns FALSE, the effect stays NONE.
            const DROPEFFECT done = owner_->OnDropEx(wnd, &data_, over, offered, point);
            if (done != static_cast<DROPEFFECT>(-1))
                *effect = done;
            else if (over != DROPEFFECT_NONE && owner_->OnDrop(wnd, &data_, over, point))
                *effect = over;
        }
        data_.Release();
        return S_OK;
    }

    // Cleared by the COleDropTarget destructor, so each callback checks it before use.
    COleDropTarget* owner_;
    HWND hwnd_ = nullptr;

private:
    ~Target() override = default;
    COleDataObject data_;
};

COleDropTarget::COleDropTarget() : target_(new Target(this)) {}

COleDropTarget::~COleDropTarget() {
    // Revoking makes the window drop its reference. The back pointer is cleared before our own
    // Release because another holder could keep the Target alive and still call it.
    Revoke();
    target_->owner_ = nullptr;
    target_->Release();
}

BOOL COleDropTarget::Register(CWnd* wnd) {
    // One window at a time: while hwnd_ is set, a second Register fails until Revoke clears it.
    if (!wnd || !wnd->GetSafeHwnd() || hwnd_) return FALSE;
    // Set before registering so that callbacks find their window as soon as they can arrive, and
    // undone if registration fails.
    target_->hwnd_ = wnd->m_hWnd;
    if (RegisterDragDrop(wnd->m_hWnd, target_) != S_OK) {
        target_->hwnd_ = nullptr;
        return FALSE;
    }
    hwnd_ = wnd->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke() {
    // A destroyed window has let its target go already.
    if (hwnd_ && IsWindow(hwnd_)) RevokeDragDrop(hwnd_);
    // Cleared even if the window is already gone, which lets this target be registered again.
    hwnd_ = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
// The defaults refuse everything. Since Drop asks OnDragOver again, a target that leaves this
// answer at NONE does not get OnDrop, though OnDropEx is still called.
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    // Not handled: Drop falls back to OnDrop.
    return static_cast<DROPEFFECT>(-1);
}
