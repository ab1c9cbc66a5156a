#pragma once
// CCmdTarget: an object with a message map. A map is a table of entries
// (window messages, commands, command-UI updates, control notifications,
// WM_NOTIFY notifications, reflected notifications) that the class lists
// between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP (platform/mfc/MessageMap.h);
// lookups walk the class's map, then its base class's, so a derived class's
// entry wins.
//
// Commands are routed through OnCmdMsg: a frame gives them to its active
// view first, a view to its document, a document to its template, and the
// frame then to the application. CCmdUI carries a command-UI update (menu
// items, tool bar buttons, status bar panes, controls) along the same route.
//
// Sections: map tables / CCmdTarget / CCmdUI
#include "platform/mfc/CObject.h"

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;

// ---- map tables --------------------------------------------------------------------------------
// Route codes of OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Reflected messages are looked up as WM_REFLECT_BASE + the message.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

namespace kdx::mfc {
// What an entry's thunk receives, and where it leaves its answer.
struct MsgCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT id;          // command, control or notifying control id
    void* extra;      // CCmdUI* for updates, NMHDR* for notifications
    LRESULT* result;  // the answer of a window message or notification
};
// TRUE: handled. FALSE (the ..._EX entries): keep looking.
using MsgThunk = BOOL (*)(CCmdTarget* target, MsgCall& call);
}  // namespace kdx::mfc

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;             // window message, WM_COMMAND, WM_NOTIFY or WM_REFLECT_BASE + one of them; 0 ends
    UINT nCode;                // control code (WORD for notifications), CN_COMMAND or CN_UPDATE_COMMAND_UI
    UINT nID;                  // first id of the entry's range
    UINT nLastID;              // last id of the range
    const UINT* pnRegistered;  // ON_REGISTERED_MESSAGE: where the message number is kept
    kdx::mfc::MsgThunk pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// OnCmdMsg with a handler-info asks only whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

// The extra data of a WM_NOTIFY on its route.
struct AFX_NOTIFY {
    LRESULT* pResult;
    struct NMHDR* pNMHDR;
};

// Declares the map in a class body (leaves the access protected).
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY kdxMessageEntries[] = {
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, nullptr, nullptr }                                                               \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP kdxMessageMap = {&TheBaseClass::GetThisMessageMap, kdxMessageEntries}; \
    return &kdxMessageMap;                                                                         \
    }

namespace kdx::mfc {
// The first entry for the message (window messages: code and id 0) at or
// after `from` along the map chain; null when there is none. `next` receives
// where to continue (for _EX entries that decline).
struct EntryCursor {
    const AFX_MSGMAP* map = nullptr;
    const AFX_MSGMAP_ENTRY* entry = nullptr;
};
const AFX_MSGMAP_ENTRY* FindEntry(EntryCursor& cursor, UINT message, UINT code, UINT id);
}  // namespace kdx::mfc

// ---- CCmdTarget ---------------------------------------------------------------------------------
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Routes a command (nCode CN_COMMAND), a command-UI update
    // (CN_UPDATE_COMMAND_UI, pExtra = CCmdUI*), a control notification
    // (nCode = its code) or a WM_NOTIFY (nCode = MAKELONG(code, WM_NOTIFY),
    // pExtra = AFX_NOTIFY*) to this object's map. With pHandlerInfo it only
    // answers whether a handler exists. TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    static const AFX_MSGMAP* GetThisMessageMap();

    // The hourglass while a long operation runs (counted; nests).
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();
};

// ---- CCmdUI ---------------------------------------------------------------------------------------
// One command-UI update: the item (menu item by position, a control bar's
// button or pane, a control) and what the handler makes of it. Control bars
// derive their own kinds.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;            // position in the menu or bar
    CMenu* m_pMenu = nullptr;     // the menu holding the item (null: not a menu)
    CMenu* m_pSubMenu = nullptr;  // the item's pop-up, when it has one
    CMenu* m_pParentMenu = nullptr;
    CWnd* m_pOther = nullptr;  // the bar or control (null: a menu item)
    UINT m_nIndexMax = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCWSTR text);
    // Lets the next target on the route see this update too.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Runs the update along `target`'s route. Without a handler that touched
    // the item, and with disableIfNoHandler, the item is enabled exactly when
    // some target handles the command. FALSE for ids that are never updated
    // (0 and 0xFFFF).
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};
