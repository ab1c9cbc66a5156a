/*
 * Drives a progress bar by sending PBM_* messages to the control's window, which itself holds
 * range, position and step, so the class declares no fields.
 */
#pragma once
// CProgressCtrl: the "msctls_progress32" bar.
#include "platform/mfc/CWnd.h"

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(PROGRESS_CLASSW, L"", style, rect, parent, id);
    }
    // 16-bit bounds (PBM_SETRANGE); SetRange32 takes the full int range.
    void SetRange(short lower, short upper) {
        SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
    }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void GetRange(int& lower, int& upper) const {
        // The control fills in both limits at full int width; FALSE only picks which limit is the
        // return value, ignored here.
        PBRANGE range{};
        ::SendMessageW(m_hWnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        lower = range.iLow;
        upper = range.iHigh;
    }
    // The previous position.
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    // Moves by the amount last given to SetStep and returns the position before the move; past the
    // upper limit the bar restarts from the lower.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};
