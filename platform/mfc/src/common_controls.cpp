// The common controls' classes: what is more than one message.
//
// Sections: reading texts / CListCtrl / CTreeCtrl / CTabCtrl / CDateTimeCtrl /
//           CIPAddressCtrl / CToolTipCtrl / DDX
#include <cwchar>
#include <string>

#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CPickerCtrls.h"
#include "platform/mfc/CTreeCtrl.h"
#include "platform/mfc/CWinApp.h"

// Wraps operations on the common controls that take more than one message or a filled structure.
// List, tree, tab and tool tip methods fill a zeroed structure, name its valid fields in a mask or
// flags, and send it. Text reads of unknown length go through ReadText, which retries with larger
// buffers. The picker overloads translate between SYSTEMTIME and the two time classes, and the DDX
// functions build on them, borrowing a dialog control's window for one exchange. Tool tip calls
// share Tool, so that one tool is named the same way when added, changed and removed.
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

// ---- reading texts ---------------------------------------------------------------------------------------
namespace {
// Asks with a growing buffer until the text fits (a control copies what fits
// and answers how much it copied), up to 64K characters.
template <typename Ask>
CString ReadText(Ask ask) {
    // One place is kept for the terminator: 128 characters hold a text of 127. The sizes tried are
    // 128, 512, 2048, 8192, 32768 and 131072.
    std::wstring buf(128, L'\0');
    for (;;) {
        const int n = ask(buf.data(), static_cast<int>(buf.size()));
        // A count of size - 1 may be an exact fit or a cut text, so it is read again. A text of
        // 300 characters fills the first buffer with 127, then returns 300 from the one of 512,
        // and 300 < 511 ends the loop. At the last size the answer is taken even if cut.
        if (n < static_cast<int>(buf.size()) - 1 || buf.size() >= 65536) {
            // Cuts off the terminator and the zero padding; a negative answer counts as an empty
            // text.
            buf.resize(static_cast<size_t>(std::max(n, 0)));
            return CString(std::move(buf));
        }
        buf.assign(buf.size() * 4, L'\0');
    }
}
}  // namespace

// ---- CListCtrl ----------------------------------------------------------------------------------------------
int CListCtrl::InsertItem(UINT mask, int index, LPCWSTR text, UINT state, UINT stateMask, int image, LPARAM param) {
    LVITEMW item{};
    item.mask = mask;
    item.iItem = index;
    // The structure's text pointer is not const because the same type serves for reading; an
    // insert only reads through it.
    item.pszText = const_cast<LPWSTR>(text);
    item.state = state;
    item.stateMask = stateMask;
    item.iImage = image;
    item.lParam = param;
    return InsertItem(&item);
}

BOOL CListCtrl::SetItem(int index, int subItem, UINT mask, LPCWSTR text, int image, UINT state, UINT stateMask,
                        LPARAM param) {
    LVITEMW item{};
    // The mask decides which of the fields below the control looks at, so values outside it may be
    // anything.
    item.mask = mask;
    item.iItem = index;
    item.iSubItem = subItem;
    item.pszText = const_cast<LPWSTR>(text);
    item.iImage = image;
    item.state = state;
    item.stateMask = stateMask;
    item.lParam = param;
    return SetItem(&item);
}

int CListCtrl::GetItemText(int index, int subItem, LPWSTR buffer, int length) const {
    // No mask is set: this message is for text only, takes the row in wParam and answers the
    // number of characters copied, which is the count ReadText needs.
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = buffer;
    item.cchTextMax = length;
    return static_cast<int>(Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int index, int subItem) const {
    // The lambda may run several times, each time reading the whole text again into a larger
    // buffer.
    return ReadText([&](LPWSTR buf, int size) { return GetItemText(index, subItem, buf, size); });
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCWSTR text) {
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // A failed read and a stored value of 0 both give 0, so a caller cannot tell them apart by the
    // result.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    // Only the bits in mask change. With LVIS_SELECTED in both arguments a row is selected; with
    // state 0 and the same mask it is deselected.
    item.stateMask = mask;
    return static_cast<BOOL>(Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
    // The rectangle is input as well as output: the message reads from left which part of the row
    // is wanted, then overwrites it. It must therefore be set before the send.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(Send(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int index, int subItem, int code, CRect& rect) const {
    // Here two fields carry input: top holds the column and left the part wanted. Both are
    // replaced by the answer.
    rect.top = subItem;
    rect.left = code;
    return static_cast<BOOL>(
        Send(LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(static_cast<RECT*>(&rect))));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    const int first = GetNextItem(-1, LVNI_SELECTED);
    // A position is the row index plus one, so that row 0 becomes 1 and is not mistaken for the
    // null that ends the walk.
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(first) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    // Expects a position that is not null. With rows 0 and 2 selected, position 1 returns row 0
    // and moves to 3; position 3 returns row 2 and becomes null.
    const int index = static_cast<int>(reinterpret_cast<uintptr_t>(pos)) - 1;
    // The next row is looked up before this one is handed out, so the caller may deselect the
    // returned row. Deleting rows during the walk shifts the indices that the position holds.
    const int next = GetNextItem(index, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(next) + 1);
    return index;
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
    LVHITTESTINFO info{};
    info.pt = point;
    const int index = HitTest(&info);
    // The flags tell which part of the row was hit; callers who need only the index pass null.
    if (flags) *flags = info.flags;
    return index;
}

int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width, int subItem) {
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_TEXT;
    info.fmt = format;
    info.pszText = const_cast<LPWSTR>(heading);
    // A negative width or subItem means "not given" and keeps its mask bit clear, leaving the
    // choice to the control. Zero is a real value and is sent.
    if (width >= 0) {
        info.mask |= LVCF_WIDTH;
        info.cx = width;
    }
    if (subItem >= 0) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return InsertColumn(column, &info);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
    HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER, 0, 0));
    if (!header) return nullptr;
    header_.m_hWnd = header;  // not bound: the header keeps its own procedure
    // The object is a member of the list control, so callers must not delete it or use it after
    // the list is gone. Each call refreshes its handle.
    return &header_;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // An owner-drawn list's parent gets WM_DRAWITEM and it is handed back here, so that a derived
    // class can draw its rows in DrawItem. Returning TRUE marks it as handled; other messages go
    // on to CWnd.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (result) *result = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---- CTreeCtrl ---------------------------------------------------------------------------------------------------
HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM param, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    // The place among the siblings is either an item's handle or one of the TVI_ constants, such
    // as TVI_LAST.
    insert.hInsertAfter = after;
    insert.item.mask = mask;
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = param;
    return InsertItem(&insert);
}

CString CTreeCtrl::GetItemText(HTREEITEM handle) const {
    return ReadText([&](LPWSTR buf, int size) {
        TVITEMW item{};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = handle;
        item.pszText = buf;
        item.cchTextMax = size;
        // A failed read answers 0, which ends ReadText at once with an empty text.
        if (!GetItem(&item)) return 0;
        // The tree's message answers success, not a length, so the length is counted in the
        // buffer. ReadText zero-fills it before each try.
        return static_cast<int>(std::wcslen(buf));
    });
}

BOOL CTreeCtrl::SetItemText(HTREEITEM handle, LPCWSTR text) {
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = handle;
    item.pszText = const_cast<LPWSTR>(text);
    return SetItem(&item);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM handle) const {
    TVITEMW item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = handle;
    // As in the list control, 0 stands for a failed read as well as for stored data of 0.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM handle, DWORD_PTR data) {
    TVITEMW item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = handle;
    item.lParam = static_cast<LPARAM>(data);
    return SetItem(&item);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM handle, int& image, int& selectedImage) const {
    TVITEMW item{};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = handle;
    // On failure both output arguments keep the caller's values.
    if (!GetItem(&item)) return FALSE;
    image = item.iImage;
    selectedImage = item.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM handle, int image, int selectedImage) {
    TVITEMW item{};
    // Both images are always written together; to change one, read the pair first and pass the
    // other back.
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = handle;
    item.iImage = image;
    item.iSelectedImage = selectedImage;
    return SetItem(&item);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM handle, UINT state, UINT mask) {
    TVITEMW item{};
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = handle;
    item.state = state;
    // State bits outside the mask keep their present value.
    item.stateMask = mask;
    return SetItem(&item);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM handle, LPRECT rect, BOOL textOnly) const {
    // The message takes the item's handle in the rectangle's first bytes.
    *reinterpret_cast<HTREEITEM*>(rect) = handle;
    // On success the handle is overwritten by the coordinates. When the message fails, as for an
    // item under a collapsed parent, the rectangle holds no usable position.
    return static_cast<BOOL>(Send(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
    TVHITTESTINFO info{};
    info.pt = point;
    HTREEITEM item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
}

// ---- CTabCtrl
// --------------------------------------------------------------------------------------------------------
LONG CTabCtrl::InsertItem(int index, LPCWSTR text, int image) {
    TCITEMW item{};
    // A negative image leaves TCIF_IMAGE out, so the tab has no image; 0 is the first image of the
    // list.
    item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0);
    item.pszText = const_cast<LPWSTR>(text);
    item.iImage = image;
    return InsertItem(index, &item);
}

// ---- CDateTimeCtrl
// ------------------------------------------------------------------------------------------------------
BOOL CDateTimeCtrl::GetTime(COleDateTime& time) const {
    SYSTEMTIME st{};
    // An unchecked picker is a good answer and gives a null value with TRUE. An error returns
    // FALSE and leaves time as it was.
    switch (GetTime(&st)) {
    case GDT_VALID: time = COleDateTime(st); return time.GetStatus() == COleDateTime::valid;
    case GDT_NONE:
        time.m_dt = 0;
        time.SetStatus(COleDateTime::null);
        return TRUE;
    default: return FALSE;
    }
}

DWORD CDateTimeCtrl::GetTime(CTime& time) const {
    SYSTEMTIME st{};
    const DWORD r = GetTime(&st);
    // The value is changed only for GDT_VALID. An unchecked picker is reported through the
    // returned GDT_NONE, so callers must look at the result before using time.
    if (r == GDT_VALID) time = CTime(st);
    return r;
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& time) {
    // A null SYSTEMTIME clears the picker's check box. The cast selects that overload, since a
    // bare nullptr would also match the one taking a CTime pointer.
    if (time.GetStatus() == COleDateTime::null) return SetTime(static_cast<const SYSTEMTIME*>(nullptr));
    SYSTEMTIME st{};
    // A value that cannot be converted returns before the control is touched.
    if (!time.GetAsSystemTime(st)) return FALSE;
    return SetTime(&st);
}

BOOL CDateTimeCtrl::SetTime(const CTime* time) {
    if (!time) return SetTime(static_cast<const SYSTEMTIME*>(nullptr));
    SYSTEMTIME st{};
    if (!time->GetAsSystemTime(st)) return FALSE;
    return SetTime(&st);
}

// ---- CIPAddressCtrl
// ------------------------------------------------------------------------------------------------------
int CIPAddressCtrl::GetAddress(BYTE& b0, BYTE& b1, BYTE& b2, BYTE& b3) const {
    DWORD address = 0;
    const int fields = GetAddress(address);
    b0 = FIRST_IPADDRESS(address);
    b1 = SECOND_IPADDRESS(address);
    b2 = THIRD_IPADDRESS(address);
    b3 = FOURTH_IPADDRESS(address);
    // The count of filled fields is what tells a blank field from a typed 0.
    return fields;
}

// ---- CToolTipCtrl
// ---------------------------------------------------------------------------------------------------------
BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    // A popup window is owned by a top-level window, so the parent's root is used. Without a
    // parent window the tip has no owner.
    HWND owner = parent && parent->m_hWnd ? ::GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr;
    if (!CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr))
        return FALSE;
    // Records the window the caller passed, which may be a child of the root used above.
    SetOwner(parent);
    return TRUE;
}

namespace {
TTTOOLINFOW Tool(CWnd* wnd, UINT_PTR toolId, LPCRECT rect) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = wnd ? wnd->m_hWnd : nullptr;
    // A tool is known by its window and id together. With neither rectangle nor id the whole
    // window is the tool and its handle is the id. A non-zero id gives the same identity with or
    // without a rectangle, which DelTool and UpdateTipText depend on because they pass none.
    if (!rect && toolId == 0) {
        // TTF_SUBCLASS lets the tip watch the window's mouse messages itself, so nobody has to
        // relay them.
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.uId = reinterpret_cast<UINT_PTR>(ti.hwnd);
    } else {
        ti.uFlags = TTF_SUBCLASS;
        ti.uId = toolId;
        if (rect) ti.rect = *rect;
    }
    return ti;
}
}  // namespace

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCWSTR text, LPCRECT rect, UINT_PTR toolId) {
    TTTOOLINFOW ti = Tool(wnd, toolId, rect);
    ti.lpszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(Send(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId, LPCRECT rect, UINT_PTR toolId) {
    TTTOOLINFOW ti = Tool(wnd, toolId, rect);
    // The text is given as a string resource's id, so the module holding the resource must go with
    // it.
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = MAKEINTRESOURCEW(textId);
    return static_cast<BOOL>(Send(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId) {
    // Must get the same wnd and toolId as AddTool did, or no tool matches.
    TTTOOLINFOW ti = Tool(wnd, toolId, nullptr);
    Send(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR toolId) {
    TTTOOLINFOW ti = Tool(wnd, toolId, nullptr);
    ti.lpszText = const_cast<LPWSTR>(text);
    Send(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR toolId, LPCRECT rect) {
    TTTOOLINFOW ti = Tool(wnd, toolId, rect);
    Send(TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// ---- DDX
// -----------------------------------------------------------------------------------------------------------------
namespace {
CDateTimeCtrl* Picker(CDataExchange* dx, int id, CDateTimeCtrl& unbound) {
    // The handle comes from the exchange; null means there is nothing to move and the DDX
    // functions return quietly.
    HWND h = dx->PrepareCtrl(id);
    if (!h) return nullptr;
    unbound.m_hWnd = h;  // read and written by its messages only
    return &unbound;
}

struct Unbound {
    CDateTimeCtrl ctrl;
    // Runs before the member's own destructor, so the picker object goes away holding no handle
    // and the dialog's control is left alone.
    ~Unbound() { ctrl.m_hWnd = nullptr; }
};
}  // namespace

void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value) {
    if (dx->Failed()) return;
    // Declared before the handle is borrowed, so every return below passes through its destructor.
    Unbound u;
    CDateTimeCtrl* picker = Picker(dx, id, u.ctrl);
    if (!picker) return;
    if (dx->m_bSaveAndValidate) {
        // An unchecked picker succeeds here and stores a null value; only a failed read or
        // conversion fails the exchange.
        if (!picker->GetTime(value)) dx->Fail();
    } else {
        picker->SetTime(value);
    }
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value) {
    if (dx->Failed()) return;
    Unbound u;
    CDateTimeCtrl* picker = Picker(dx, id, u.ctrl);
    if (!picker) return;
    if (dx->m_bSaveAndValidate) {
        // GDT_NONE is not a failure: the exchange goes on and value keeps what it held.
        if (picker->GetTime(value) == GDT_ERROR) dx->Fail();
    } else {
        picker->SetTime(&value);
    }
}
