#pragma once
// CImageBtn: the client's owner-drawn push button: an optional skin picture
// beside its text, a hover and a pressed look, and a flat look with an
// optional progress bar. CColorCheckBox: a static that behaves as a check box
// drawn with two pictures, posting WM_COLORCHECK_CLICKED to its parent.
//
// Colours are COLORREF values (red in the low byte). UI thread only.
#include <memory>

#include "ZBFC/ZBPicture.h"
#include "manager/shell/MemDC2.h"
#include "platform/mfc/afxwin.h"

class CImageBtn : public CButton {
public:
    CImageBtn();
    ~CImageBtn() override;

    // Loads the picture (a button that holds one keeps it) and drops the
    // cached bitmaps.
    void SetImage(const wchar_t* path);
    // Progress position 0, and the button drawn at once.
    void Repaint();
    bool HasPicture() const { return picture_ && !picture_->IsEmpty(); }

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void PreSubclassWindow() override;

    int m_imageHidden = 0;
    int m_pressed = 0;
    int m_showText = 1;
    int m_progressLook = 0;
    int m_hover = 0;
    int m_flatLook = 0;
    COLORREF m_backColor = 0x020202;
    COLORREF m_progressColor = 0xCA9C9C;
    COLORREF m_textColor = 0x000000;
    // The pen of the normal look, which only fills: it never shows.
    COLORREF m_borderColor = 0xCA9C9C;
    int m_progressRange = 0;
    int m_progressPos = 0;

    // What DrawItem draws, for a given client size and picture size (tests
    // read it): the picture's rectangle (empty without one) and where the
    // text starts.
    struct Layout {
        RECT picture{};
        int textLeft = 0;
        bool centreText = true;
    };
    static Layout ComputeLayout(int width, int height, int pictureWidth, int pictureHeight, int textWidth,
                                bool showText);

protected:
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void Draw(CDC* dc, const CRect& rect, bool disabled);

    std::unique_ptr<ZBPicture> picture_;
    CBitmap cached_[2];
};

class CColorCheckBox : public CStatic {
public:
    CColorCheckBox() = default;
    ~CColorCheckBox() override;

    // Each picture loads once.
    void SetImages(const wchar_t* checkedPath, const wchar_t* uncheckedPath);
    int GetCheck() const { return m_check; }
    void SetCheck(int check) {
        m_check = check ? 1 : 0;
        if (m_hWnd) Invalidate();
    }
    void PreSubclassWindow() override;

    int m_boxSize = 16;
    COLORREF m_textColor = 0x000000;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    ImageSlot unchecked_ = nullptr;
    ImageSlot checked_ = nullptr;
    int m_check = 0;
};
