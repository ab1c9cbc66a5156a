/*
 * Loads eight PNG pieces and draws them as a frame: the four corners first, then the four edges
 * stretched over the gaps between them. Create must run before Draw shows anything, and Release
 * goes back to that empty state.
 */
#include "ZBFC/ZBShadowBorder.h"

namespace {
// Slots: corners top-left, bottom-left, top-right, bottom-right, then the
// left, top, right and bottom edges.
constexpr UINT kPieces[8] = {135, 134, 136, 122, 65535, 137, 120, 121};
enum { kTopLeft, kBottomLeft, kTopRight, kBottomRight, kLeft, kTop, kRight, kBottom };
}  // namespace

int ZBShadowBorder::Create() {
    // Drops the pieces of an earlier Create, so calling it again does not leak them.
    Release();
    pictures_ = new ZBPicture[16];
    for (int i = 0; i < 8; ++i) pictures_[i].Load(kPieces[i], L"PNG", nullptr);
    return 1;
}

void ZBShadowBorder::Release() {
    delete[] pictures_;
    pictures_ = nullptr;
}

void ZBShadowBorder::Draw(HDC dc, ZBRect& rect) { Draw(dc, rect.left, rect.top, rect.right, rect.bottom); }

void ZBShadowBorder::Draw(HDC dc, int left, int top, int right, int bottom) {
    if (!pictures_) return;
    // The rectangle supplies only a size: drawing starts at 0, 0 of the DC whatever left and top
    // are.
    const int w = right - left, h = bottom - top;
    const ZBPicture* p = pictures_;
    p[kTopLeft].Draw(dc, 0, 0, 0, 0);
    p[kBottomLeft].Draw(dc, 0, h - p[kBottomLeft].GetHeight(), 0, 0);
    p[kTopRight].Draw(dc, w - p[kTopRight].GetWidth(), 0, 0, 0);
    p[kBottomRight].Draw(dc, w - p[kBottomRight].GetWidth(), h - p[kBottomRight].GetHeight(), 0, 0);

    // The top-left corner's width is the inset at both ends of all four edges. With w = 200 and c
    // = 20 the top edge covers x 20 to 180.
    const int c = p[kTopLeft].GetWidth();
    auto edge = [&](const ZBPicture& pic, int x, int y, int cx, int cy) {
        if (pic.GetWidth() <= 0 || pic.GetHeight() <= 0 || cx <= 0 || cy <= 0) return;
        pic.Draw(dc, x, y, cx, cy);
    };
    edge(p[kTop], c, 0, w - 2 * c, p[kTop].GetHeight());
    edge(p[kBottom], c, h - p[kBottom].GetHeight(), w - 2 * c, p[kBottom].GetHeight());
    edge(p[kLeft], 0, c, p[kLeft].GetWidth(), h - 2 * c);
    edge(p[kRight], w - p[kRight].GetWidth(), c, p[kRight].GetWidth(), h - 2 * c);
}
