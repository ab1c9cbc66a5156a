#pragma once
// OLE drag and drop inside the process, by the Windows names: data objects
// (IDataObject with FORMATETC / STGMEDIUM), drop targets registered on
// windows (RegisterDragDrop) and the modal drag loop (DoDragDrop).
//
// Drags start and end in this process: DoDragDrop follows the mouse over the
// process's own windows and hands the source's data object to the drop
// targets registered there. Nothing arrives from other programs, so a drop
// target never sees data (or a pointer inside it) that another process made.
//
// Sections: formats and media / interfaces / drag and drop
#include "platform/shell/objbase.h"
#include "platform/ui/winuser.h"

// ---- formats and media ---------------------------------------------------------------------------
using CLIPFORMAT = WORD;

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;

constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_ISTORAGE = 8;
constexpr DWORD TYMED_GDI = 16;
constexpr DWORD TYMED_MFPICT = 32;
constexpr DWORD TYMED_ENHMF = 64;

struct DVTARGETDEVICE;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

// Only TYMED_HGLOBAL media are exchanged; the receiver of a medium frees it
// with ReleaseStgMedium.
struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        void* pstm;
        void* pstg;
    };
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;
void ReleaseStgMedium(LPSTGMEDIUM medium);

#ifndef DV_E_FORMATETC
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define DV_E_LINDEX ((HRESULT)0x80040068L)
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130L)
#define DRAGDROP_S_DROP ((HRESULT)0x00040100L)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102L)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101L)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102L)
#endif

// ---- interfaces -----------------------------------------------------------------------------------
// {0000010E-0000-0000-C000-000000000046}
inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000121-0000-0000-C000-000000000046}
inline constexpr IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000122-0000-0000-C000-000000000046}
inline constexpr IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    // A copy of the data in the asked format; the caller releases it.
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    // S_OK when GetData would succeed for the format.
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;
};
using LPDATAOBJECT = IDataObject*;

struct POINTL {
    LONG x;
    LONG y;
};

using DROPEFFECT = DWORD;
constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;

// keyState: the MK_ flags of the mouse buttons and Shift / Ctrl (winuser_input.h).
struct IDropSource : IUnknown {
    // S_OK to go on, DRAGDROP_S_DROP to drop, DRAGDROP_S_CANCEL to stop.
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    // DRAGDROP_S_USEDEFAULTCURSORS, or S_OK after setting a cursor of its own.
    virtual HRESULT GiveFeedback(DWORD effect) = 0;
};
using LPDROPSOURCE = IDropSource*;

// pt is in screen coordinates; *effect holds the effects the source allows
// and takes the one the target would perform.
struct IDropTarget : IUnknown {
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
};
using LPDROPTARGET = IDropTarget*;

// ---- drag and drop -------------------------------------------------------------------------------
// A window of this process takes drops through `target` (AddRef'd until
// RevokeDragDrop or the window's destruction). Needs OleInitialize on the
// calling thread (else E_OUTOFMEMORY, as the original answers);
// DRAGDROP_E_INVALIDHWND for a window that is not this process's,
// DRAGDROP_E_ALREADYREGISTERED for a second registration.
HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET target);
HRESULT RevokeDragDrop(HWND hwnd);

// Runs the modal drag loop on the calling thread until the source says drop
// or cancel: the mouse is captured, targets under it are told DragEnter /
// DragOver / DragLeave, and Drop when the source says drop over one that
// accepts. DRAGDROP_S_DROP with *effect = the target's answer, or
// DRAGDROP_S_CANCEL (Escape, a target that refused, no target) with
// *effect = DROPEFFECT_NONE. A target's answer is not narrowed to the
// effects the source offers: a target that answers "move" to a copy-only
// drag still takes the drop.
HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, DWORD* effect);
