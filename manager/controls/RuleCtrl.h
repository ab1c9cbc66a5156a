#pragma once
// A horizontal scale with numbered ticks, a sunken groove and a small
// triangular pointer, used as a stepped slider: while the operator drags,
// the ruler tells its parent which tick is under the mouse
// (WM_RULE_POS_CHANGED, posted, wParam = the tick), and the parent sets the
// position with SetPos. The ruler never moves its pointer by itself.
#include "platform/mfc/afxwin.h"

class CRuleCtrl : public CStatic {
    DECLARE_DYNAMIC(CRuleCtrl)
public:
    CRuleCtrl();

    // Stores the position and places the pointer on its tick.
    void SetPos(int position);
    int GetPos() const { return m_position; }

    // The label under tick n (label style 0: the number; 1: speed factors
    // 1/2^k .. 2^k around the middle; other styles: none).
    CString Label(int n) const;
    // x of tick i for a client width and a side margin (16 when painting,
    // the pointer width in SetPos and dragging).
    int TickX(int i, int width, int margin) const;
    int Step(int width, int margin) const;

    int m_position = 0;
    int m_minimum = 0;
    int m_maximum = 10;
    int m_pointerWidth = 16;
    int m_pointerHeight = 30;  // kept with the pointer box; not used for drawing
    int m_halfSteps = 1;
    CRect m_pointerBox;
    int m_fontSize = 100;  // tenths of a point
    int m_grooveHeight = 8;
    int m_labelStyle = 0;
    int m_dragging = 0;
    COLORREF m_background;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void Track(int x);
    int Range() const { return m_maximum - m_minimum; }
};
