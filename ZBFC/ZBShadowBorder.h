#pragma once
// A drop-shadow frame of eight library pictures (four corners at natural
// size, four edges stretched along their sides), painted around a rectangle
// of the given size with its top-left corner at the DC's origin.
#include "ZBFC/ZBPicture.h"

class ZBShadowBorder {
public:
    ZBShadowBorder() : pictures_(nullptr) {}
    ZBShadowBorder(const ZBShadowBorder&) = default;  // shares the pictures; Release one
    ZBShadowBorder& operator=(const ZBShadowBorder&) = default;
    ~ZBShadowBorder() { Release(); }

    int Create();  // 1; call before Draw
    void Release();
    void Draw(HDC dc, ZBRect& rect);
    void Draw(HDC dc, int left, int top, int right, int bottom);

private:
    ZBPicture* pictures_;  // 16 slots, 8 used
};
