// Sections: map lookups / CCmdTarget / CCmdUI
#include "platform/mfc/CCmdTarget.h"

#include "platform/gdi/wingdi.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"

// Finds the handler for a command or notification in the message maps and runs it, and updates
// menu items and controls by the same route. OnCmdMsg walks the maps through FindEntry, from the
// target's own map to those of its bases. CCmdUI::DoUpdate sends itself through OnCmdMsg, so a
// handler can call Enable, SetCheck or SetText on it. The wait cursor is separate and counts
// nested calls for each thread.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// ---- map lookups ----------------------------------------------------------------------------
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The entry without pfn ends the table for FindEntry, and the null base function ends the
    // chain of maps.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

namespace kdx::mfc {
const AFX_MSGMAP_ENTRY* FindEntry(EntryCursor& cursor, UINT message, UINT code, UINT id) {
    while (cursor.map) {
        // Goes on after the entry found last, so repeated calls give each match in turn; a null
        // entry means the start of the map.
        const AFX_MSGMAP_ENTRY* e = cursor.entry ? cursor.entry + 1 : cursor.map->lpEntries;
        for (; e->pfn; ++e) {
            // A registered message's number is known only at run time, hence the pointer. A slot
            // still holding 0 cannot match, as message 0 is ruled out.
            const bool sameMessage =
                e->pnRegistered ? (message != 0 && *e->pnRegistered == message) : e->nMessage == message;
            if (sameMessage && e->nCode == code && id >= e->nID && id <= e->nLastID) {
                cursor.entry = e;
                return e;
            }
        }
        cursor.map = cursor.map->pfnGetBaseMap ? cursor.map->pfnGetBaseMap() : nullptr;
        cursor.entry = nullptr;
    }
    return nullptr;
}
}  // namespace kdx::mfc

// ---- CCmdTarget ---------------------------------------------------------------------------------
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    LRESULT* result = nullptr;
    void* extra = pExtra;
    // For notifications nCode carries WM_NOTIFY in the high word and the code in the low word, so
    // entries match on 16 bits: 0x004EFFFE gives code 0xFFFE.
    if (nCode != CN_UPDATE_COMMAND_UI && HIWORD(static_cast<DWORD>(nCode)) == WM_NOTIFY) {
        message = WM_NOTIFY;
        code = LOWORD(static_cast<DWORD>(nCode));
        if (auto* notify = static_cast<AFX_NOTIFY*>(pExtra)) {
            result = notify->pResult;
            extra = notify->pNMHDR;
        }
    }
    LRESULT ignored = 0;
    kdx::mfc::EntryCursor cursor{GetMessageMap(), nullptr};
    while (const AFX_MSGMAP_ENTRY* e = kdx::mfc::FindEntry(cursor, message, code, nID)) {
        // A caller passing pHandlerInfo only asks whether a handler exists; none is run.
        if (pHandlerInfo) {
            pHandlerInfo->pTarget = this;
            return TRUE;
        }
        auto* ui = nCode == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(pExtra) : nullptr;
        // Cleared before each handler, which can set it again to let routing go on; the result is
        // then FALSE.
        if (ui) ui->m_bContinueRouting = FALSE;
        kdx::mfc::MsgCall call{message, 0, 0, nID, extra, result ? result : &ignored};
        if (e->pfn(this, call)) return ui ? !ui->m_bContinueRouting : TRUE;
    }
    return FALSE;
}

namespace {
thread_local int t_waitCursor = 0;
thread_local HCURSOR t_beforeWait = nullptr;
}  // namespace

void CCmdTarget::BeginWaitCursor() {
    // Only the outermost call saves the cursor: after two Begin calls the first End changes
    // nothing and the second restores it.
    if (t_waitCursor++ == 0) t_beforeWait = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void CCmdTarget::EndWaitCursor() {
    if (t_waitCursor > 0 && --t_waitCursor == 0)
        ::SetCursor(t_beforeWait ? t_beforeWait : ::LoadCursorW(nullptr, IDC_ARROW));
}

void CCmdTarget::RestoreWaitCursor() {
    if (t_waitCursor > 0) ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

// ---- CCmdUI ------------------------------------------------------------------------------------------
void CCmdUI::Enable(BOOL on) {
    if (m_pMenu) {
        if (!m_pSubMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    } else if (m_pOther) {
        // A control losing the focus with its enabling hands it to the next one.
        if (!on && ::GetFocus() == m_pOther->m_hWnd) {
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            if (parent) ::SendMessageW(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        m_pOther->EnableWindow(on);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    if (m_pMenu) {
        if (!m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && (::SendMessageW(m_pOther->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) {
        ::SendMessageW(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
    }
}

void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CCmdUI::SetText(LPCWSTR text) {
    if (m_pMenu) {
        if (m_pSubMenu) return;
        // ModifyMenu replaces the item's flags, so grey and check marks are read and passed again.
        const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
    } else if (m_pOther && m_pOther->GetWindowText() != CString(text)) {
        m_pOther->SetWindowText(text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // When no handler called Enable, the item is enabled exactly if a command handler exists;
    // passing info keeps CCmdTarget::OnCmdMsg from running it.
    if (disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr};
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
