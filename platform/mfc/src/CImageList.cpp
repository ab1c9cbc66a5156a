/*
 * Wraps an image list handle in an object whose methods pass m_hImageList, and the handles inside
 * any CBitmap or CDC arguments, to the matching ImageList function. A list enters through Create
 * or Attach and leaves through Detach; the destructor destroys whatever the object still holds.
 * FromHandle is the other way in: it gives a wrapper for a list owned elsewhere and keeps it in a
 * map private to the calling thread until DeleteTempMap.
 */
#include "platform/mfc/CImageList.h"

#include "platform/mfc/CWinApp.h"
#include "platform/mfc/src/temp_map.h"

IMPLEMENT_DYNCREATE(CImageList, CObject)

namespace {
// An image list that is gone answers no picture size.
bool Alive(HIMAGELIST list) {
    int cx = 0, cy = 0;
    return ::ImageList_GetIconSize(list, &cx, &cy) != FALSE;
}
// Emptying the handle first turns the wrapper's destructor into a no-op, so dropping a temporary
// does not destroy a list it never owned.
thread_local kdx::mfc::TempMap<HIMAGELIST, CImageList> t_temp([](CImageList& l) { l.m_hImageList = nullptr; }, Alive);
}  // namespace

CImageList::~CImageList() { DeleteImageList(); }

// The map owns the wrapper it returns, so callers must not delete it. A null handle gives null.
CImageList* CImageList::FromHandle(HIMAGELIST list) {
    if (!list) return nullptr;
    if (CImageList* temp = t_temp.Find(list)) return temp;
    auto made = std::make_unique<CImageList>();
    made->m_hImageList = list;
    return t_temp.Add(list, std::move(made));
}

void CImageList::DeleteTempMap() { t_temp.Clear(); }

BOOL CImageList::Attach(HIMAGELIST list) {
    // An object that already holds a list refuses another, since overwriting the handle would lose
    // the first list.
    if (!list || m_hImageList) return FALSE;
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Detach runs before the destroy call, so the object ends up empty even if that call fails,
    // and a second call just returns FALSE.
    return ::ImageList_Destroy(Detach());
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    return Attach(::ImageList_Create(cx, cy, flags, initial, grow));
}

// Builds the list from a strip of images cx wide and as high as the bitmap: a 64x16 bitmap with cx
// 16 gives four 16x16 images.
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF maskColor) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmapId)) return FALSE;
    BITMAP bm{};
    bitmap.GetBitmap(&bm);
    if (!Create(cx, bm.bmHeight, ILC_COLOR32 | (maskColor == CLR_NONE ? 0 : ILC_MASK), 0, grow)) return FALSE;
    // CLR_NONE means no mask at all; any other colour becomes the transparent one. Both calls copy
    // the pixels, so the local bitmap may go away on return.
    const int first = maskColor == CLR_NONE ? Add(&bitmap, static_cast<CBitmap*>(nullptr)) : Add(&bitmap, maskColor);
    // Add answers the index of the first new image, or -1 on failure. The empty list is then
    // dropped, so a failed Create leaves no handle behind.
    if (first < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

int CImageList::GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
BOOL CImageList::SetImageCount(UINT count) { return ::ImageList_SetImageCount(m_hImageList, count); }

int CImageList::Add(CBitmap* image, CBitmap* mask) {
    return ::ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr,
                           mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF maskColor) {
    return ::ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr, maskColor);
}

int CImageList::Add(HICON icon) { return ::ImageList_AddIcon(m_hImageList, icon); }

BOOL CImageList::Replace(int index, CBitmap* image, CBitmap* mask) {
    return ::ImageList_Replace(m_hImageList, index, image ? static_cast<HBITMAP>(*image) : nullptr,
                               mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Replace(int index, HICON icon) { return ::ImageList_ReplaceIcon(m_hImageList, index, icon); }
// Images after the removed one move down by one index; index -1 removes them all.
BOOL CImageList::Remove(int index) { return ::ImageList_Remove(m_hImageList, index); }

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT style) {
    return ::ImageList_Draw(m_hImageList, index, dc->GetSafeHdc(), at.x, at.y, style);
}

// A size of 0, 0 draws the whole image.
BOOL CImageList::DrawEx(CDC* dc, int index, POINT at, SIZE size, COLORREF background, COLORREF foreground, UINT style) {
    return ::ImageList_DrawEx(m_hImageList, index, dc->GetSafeHdc(), at.x, at.y, size.cx, size.cy, background,
                              foreground, style);
}

COLORREF CImageList::SetBkColor(COLORREF color) { return ::ImageList_SetBkColor(m_hImageList, color); }
COLORREF CImageList::GetBkColor() const { return ::ImageList_GetBkColor(m_hImageList); }
BOOL CImageList::GetImageInfo(int index, IMAGEINFO* info) const {
    return ::ImageList_GetImageInfo(m_hImageList, index, info);
}
BOOL CImageList::GetIconSize(int* cx, int* cy) const { return ::ImageList_GetIconSize(m_hImageList, cx, cy); }
