/*
 * Turns each line of a class's message map into one table row: a message number, a notification
 * code, an id range, an optional pointer to a registered message number, and a small function
 * without captures. When that function runs, it casts the target to ThisClass, unpacks the raw
 * wParam, lParam, id or extra pointer held in the MsgCall, and calls the handler. The handler's
 * answer goes out through call.result, while the BOOL returned tells whether the message is
 * finished (TRUE) or may go on to others (FALSE). The entries expand properly only where ThisClass
 * names the class that owns the map. Reflected entries add WM_REFLECT_BASE to the message, so a
 * control's own handlers and its parent's cannot be confused.
 */
#pragma once
// The entries of message maps (see CCmdTarget.h). Write the member as
// `&CMyClass::OnThing`; the ON_WM_* entries call the handler of the fixed
// name (OnSize, OnPaint, ...) with the message's parameters unpacked, and
// CWnd has a default of each that gives the message its default processing
// (Default()), so a handler calls its base class for what it leaves.
//
// Sections: helpers / window messages / commands and updates / control
//           notifications / WM_NOTIFY / reflected notifications / own messages
#include "platform/mfc/CDC.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CWnd.h"

// ---- helpers ---------------------------------------------------------------------------------
// One entry: the thunk runs `body` with `self` (the object as ThisClass) and
// `call` (the message).
#define KDX_MSG_ENTRY(message, code, kdxId, kdxLast, registered, ...)              \
    {static_cast<UINT>(message),                                                   \
     static_cast<UINT>(code),                                                      \
     static_cast<UINT>(kdxId),                                                     \
     static_cast<UINT>(kdxLast),                                                   \
     registered,                                                                   \
     [](CCmdTarget* kdxTarget, [[maybe_unused]] kdx::mfc::MsgCall& call) -> BOOL { \
         [[maybe_unused]] auto* self = static_cast<ThisClass*>(kdxTarget);         \
         __VA_ARGS__                                                               \
     }},

// Row for a message told apart by its number alone, so code and ids are zero. The body is variadic
// because it holds commas, which would otherwise split it into several macro arguments. Each body
// has to end in a return, since the thunk yields a BOOL.
#define KDX_WM(message, ...) KDX_MSG_ENTRY(message, 0, 0, 0, nullptr, __VA_ARGS__)
// For handlers with neither parameters nor an answer. The result is written after the handler
// returns, so zero replaces whatever was stored there during the call.
#define KDX_WM_VOID(message, fn) KDX_WM(message, self->fn(); *call.result = 0; return TRUE;)
// The wParam carries the MK_* key and button flags and lParam packs both coordinates, which CPoint
// takes apart.
#define KDX_WM_MOUSE(message, fn) \
    KDX_WM(message, self->fn(static_cast<UINT>(call.wParam), CPoint(call.lParam)); *call.result = 0; return TRUE;)
// Splits lParam into its two halves: the low word is the repeat count, the high word holds the
// scan code and the state bits. For example, a key release with lParam 0xC01E0001 calls the
// handler with count 1 and flags 0xC01E.
#define KDX_WM_KEY(message, fn)                                                                       \
    KDX_WM(message, self->fn(static_cast<UINT>(call.wParam), LOWORD(static_cast<DWORD>(call.lParam)), \
                             HIWORD(static_cast<DWORD>(call.lParam)));                                \
           *call.result = 0; return TRUE;)
// Expands like KDX_WM_MOUSE, but the arguments mean something else: wParam is a hit-test code
// (HTCAPTION and the like) instead of key flags, and the point is in screen coordinates.
#define KDX_WM_NCMOUSE(message, fn) \
    KDX_WM(message, self->fn(static_cast<UINT>(call.wParam), CPoint(call.lParam)); *call.result = 0; return TRUE;)

// The message of ON_WM_CTLCOLOR: every WM_CTLCOLOR* is looked up as this.
constexpr UINT WM_CTLCOLOR = 0x0019;

// ---- window messages --------------------------------------------------------------------------
#define ON_WM_CREATE() \
    KDX_WM(WM_CREATE, *call.result = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(call.lParam)); return TRUE;)
// Child windows still exist at this moment, so a handler can still reach them.
#define ON_WM_DESTROY() KDX_WM_VOID(WM_DESTROY, OnDestroy)
// The last message a window receives; its children are already gone, so cleanup that needs them
// belongs in OnDestroy.
#define ON_WM_NCDESTROY() KDX_WM_VOID(WM_NCDESTROY, OnNcDestroy)
// The message is only a request. The window stays open unless the handler passes it to the base
// class or destroys the window itself.
#define ON_WM_CLOSE() KDX_WM_VOID(WM_CLOSE, OnClose)
// The handler must validate the update region, as BeginPaint does or the default processing;
// otherwise Windows keeps sending WM_PAINT.
#define ON_WM_PAINT() KDX_WM_VOID(WM_PAINT, OnPaint)
// The update region that Windows passes in wParam is not handed to the handler.
#define ON_WM_NCPAINT() KDX_WM_VOID(WM_NCPAINT, OnNcPaint)
// The handler's answer goes back to Windows: nonzero says the background is done, zero leaves it
// marked for erasing at the next BeginPaint.
#define ON_WM_ERASEBKGND()                                                                                        \
    KDX_WM(WM_ERASEBKGND, *call.result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam))); \
           return TRUE;)
// The first argument is the SIZE_* kind, followed by client width and height. They stay unsigned:
// lParam 0x01E00280 gives 640 by 480.
#define ON_WM_SIZE()                                                                                      \
    KDX_WM(WM_SIZE, self->OnSize(static_cast<UINT>(call.wParam), LOWORD(static_cast<DWORD>(call.lParam)), \
                                 HIWORD(static_cast<DWORD>(call.lParam)));                                \
           *call.result = 0; return TRUE;)
// The casts to short keep the sign, because a window may lie left of or above the origin: a low
// word of 0xFFF6 must arrive as -10, not 65526.
#define ON_WM_MOVE()                                                                           \
    KDX_WM(WM_MOVE, self->OnMove(static_cast<short>(LOWORD(static_cast<DWORD>(call.lParam))),  \
                                 static_cast<short>(HIWORD(static_cast<DWORD>(call.lParam)))); \
           *call.result = 0; return TRUE;)
// The second argument is zero when a ShowWindow call caused the message, otherwise an SW_* reason
// such as the parent being minimized.
#define ON_WM_SHOWWINDOW()                                                                                    \
    KDX_WM(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(call.wParam), static_cast<UINT>(call.lParam)); \
           *call.result = 0; return TRUE;)
// The handler edits the system's structure in place; that is its only way to answer. Windows can
// send this before WM_CREATE, so the handler must not rely on anything set up in OnCreate.
#define ON_WM_GETMINMAXINFO()                                                                                     \
    KDX_WM(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call.lParam)); *call.result = 0; \
           return TRUE;)
// Passes the timer id, by which one handler tells several timers apart; the callback address in
// lParam is left out.
#define ON_WM_TIMER() \
    KDX_WM(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(call.wParam)); *call.result = 0; return TRUE;)
// Sent before the change takes effect, so whatever the handler writes into the structure alters
// the new position, size or order.
#define ON_WM_WINDOWPOSCHANGING()                                                                      \
    KDX_WM(WM_WINDOWPOSCHANGING, self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(call.lParam)); \
           *call.result = 0; return TRUE;)
// Default processing of this message is what produces WM_SIZE and WM_MOVE. A handler that does not
// call its base class therefore stops OnSize and OnMove from being called for the change.
#define ON_WM_WINDOWPOSCHANGED()                                                                                       \
    KDX_WM(WM_WINDOWPOSCHANGED, self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(call.lParam)); *call.result = 0; \
           return TRUE;)
// Asks whether a minimized window may be restored; a FALSE answer keeps it minimized.
#define ON_WM_QUERYOPEN() KDX_WM(WM_QUERYOPEN, *call.result = self->OnQueryOpen(); return TRUE;)
#define ON_WM_ENABLE() KDX_WM(WM_ENABLE, self->OnEnable(static_cast<BOOL>(call.wParam)); *call.result = 0; return TRUE;)
// The low word of wParam is the WA_* state and the high word is nonzero when the window is
// minimized. The lParam names the other window involved and may be null.
#define ON_WM_ACTIVATE()                                                                                             \
    KDX_WM(WM_ACTIVATE, self->OnActivate(LOWORD(call.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), \
                                         HIWORD(call.wParam));                                                       \
           *call.result = 0; return TRUE;)
// The command is passed with its low four bits, which Windows uses internally, so a handler must
// mask before comparing: 0xF012 & 0xFFF0 gives 0xF010, SC_MOVE.
#define ON_WM_SYSCOMMAND()                                                                                   \
    KDX_WM(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(call.wParam), call.lParam); *call.result = 0; \
           return TRUE;)
// The point is in screen coordinates. The HT* code returned decides how Windows treats the mouse
// there, for instance as caption, border or client area.
#define ON_WM_NCHITTEST() KDX_WM(WM_NCHITTEST, *call.result = self->OnNcHitTest(CPoint(call.lParam)); return TRUE;)
// The result is zero in both cases, so a handler answers through the rectangles alone and cannot
// return WVR_* flags. When the first argument is FALSE, lParam really points to a single RECT, so
// only the first rectangle of the structure may be touched.
#define ON_WM_NCCALCSIZE()                                                                                        \
    KDX_WM(WM_NCCALCSIZE,                                                                                         \
           self->OnNcCalcSize(static_cast<BOOL>(call.wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(call.lParam)); \
           *call.result = 0; return TRUE;)
// On deactivation, a FALSE answer stops the change, while TRUE lets it proceed. The lParam is not
// passed on.
#define ON_WM_NCACTIVATE() \
    KDX_WM(WM_NCACTIVATE, *call.result = self->OnNcActivate(static_cast<BOOL>(call.wParam)); return TRUE;)
// The DLGC_* bits returned tell the dialog manager which keys the control wants for itself, such
// as arrows or Tab.
#define ON_WM_GETDLGCODE() KDX_WM(WM_GETDLGCODE, *call.result = self->OnGetDlgCode(); return TRUE;)
// The data belongs to the sender and is valid only during the call, so a handler must copy
// whatever it keeps.
#define ON_WM_COPYDATA()                                                                                       \
    KDX_WM(WM_COPYDATA, *call.result = self->OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                                        reinterpret_cast<COPYDATASTRUCT*>(call.lParam));       \
           return TRUE;)
// Only the event in the low word of wParam is passed; the child id in the high word is dropped.
// The lParam stays raw because its meaning depends on the event.
#define ON_WM_PARENTNOTIFY() \
    KDX_WM(WM_PARENTNOTIFY, self->OnParentNotify(LOWORD(call.wParam), call.lParam); *call.result = 0; return TRUE;)
// The string names the area that changed and can be null, so a handler must check it before
// comparing.
#define ON_WM_SETTINGCHANGE()                                                                             \
    KDX_WM(WM_SETTINGCHANGE,                                                                              \
           self->OnSettingChange(static_cast<UINT>(call.wParam), reinterpret_cast<LPCWSTR>(call.lParam)); \
           *call.result = 0; return TRUE;)

// Mouse: (UINT flags, CPoint in client coordinates).
#define ON_WM_MOUSEMOVE() KDX_WM_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() KDX_WM_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() KDX_WM_MOUSE(WM_LBUTTONUP, OnLButtonUp)
// Comes in place of the second button-down, and only for window classes with CS_DBLCLKS.
// OnLButtonDown has already run for the first click, so the two actions must work in sequence.
#define ON_WM_LBUTTONDBLCLK() KDX_WM_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() KDX_WM_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
// Default processing turns this message into WM_CONTEXTMENU, so a handler that skips its base
// class also suppresses OnContextMenu for right clicks.
#define ON_WM_RBUTTONUP() KDX_WM_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() KDX_WM_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
// Arrives only after a TrackMouseEvent request, and each request is good for one hover.
#define ON_WM_MOUSEHOVER() KDX_WM_MOUSE(WM_MOUSEHOVER, OnMouseHover)
// Also depends on TrackMouseEvent; the request ends once the message is sent and must be renewed
// when the mouse comes back.
#define ON_WM_MOUSELEAVE() KDX_WM_VOID(WM_MOUSELEAVE, OnMouseLeave)
// Wheel: the point is in screen coordinates.
#define ON_WM_MOUSEWHEEL()                                                                                        \
    KDX_WM(WM_MOUSEWHEEL, *call.result = self->OnMouseWheel(                                                      \
                              LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)), CPoint(call.lParam)); \
           return TRUE;)
// Default processing starts moving, sizing and the caption buttons from here, so a handler that
// keeps the message disables them for that click.
#define ON_WM_NCLBUTTONDOWN() KDX_WM_NCMOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() KDX_WM_NCMOUSE(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() KDX_WM_NCMOUSE(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCMOUSEMOVE() KDX_WM_NCMOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
// Names the window gaining the capture. It is also sent when the window itself calls
// ReleaseCapture, so cleanup of a drag placed here can run during the handler's own release.
#define ON_WM_CAPTURECHANGED()                                                                               \
    KDX_WM(WM_CAPTURECHANGED, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam))); \
           *call.result = 0; return TRUE;)
// The arguments are the window under the cursor, the hit-test code and the mouse message that
// caused this. A nonzero answer ends the processing; otherwise a child's parent cursor choice may
// replace the one just set.
#define ON_WM_SETCURSOR()                                                                                        \
    KDX_WM(WM_SETCURSOR, *call.result = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                                          LOWORD(static_cast<DWORD>(call.lParam)),               \
                                                          HIWORD(static_cast<DWORD>(call.lParam)));              \
           return TRUE;)
// The window passed is the top-level parent of the one being activated. The MA_* answer decides
// both whether to activate and whether the click itself is discarded.
#define ON_WM_MOUSEACTIVATE()                                                                                       \
    KDX_WM(WM_MOUSEACTIVATE, *call.result = self->OnMouseActivate(                                                  \
                                 CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)),                             \
                                 LOWORD(static_cast<DWORD>(call.lParam)), HIWORD(static_cast<DWORD>(call.lParam))); \
           return TRUE;)
// The point is in screen coordinates. When the menu is asked for from the keyboard, lParam is -1
// and holds no real position, so the handler must choose one.
#define ON_WM_CONTEXTMENU()                                                                                 \
    KDX_WM(WM_CONTEXTMENU,                                                                                  \
           self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), CPoint(call.lParam)); \
           *call.result = 0; return TRUE;)

// Keys: (UINT char or key, UINT repeat count, UINT flags = the high word of lParam).
#define ON_WM_KEYDOWN() KDX_WM_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() KDX_WM_KEY(WM_KEYUP, OnKeyUp)
// Here the first argument is a character code made from the key press by TranslateMessage, not a
// virtual key.
#define ON_WM_CHAR() KDX_WM_KEY(WM_CHAR, OnChar)
// Keys pressed with Alt come here. Default processing handles combinations such as Alt+F4, which
// are lost if the handler does not call its base class.
#define ON_WM_SYSKEYDOWN() KDX_WM_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
// The window passed is the one losing the focus, and there may be none.
#define ON_WM_SETFOCUS()                                                                                           \
    KDX_WM(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))); *call.result = 0; \
           return TRUE;)
// The window passed is the one receiving the focus, and there may be none.
#define ON_WM_KILLFOCUS()                                                                                            \
    KDX_WM(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))); *call.result = 0; \
           return TRUE;)

// Children and menus.
#define ON_WM_CTLCOLOR()                                                                                       \
    KDX_WM(WM_CTLCOLOR, *call.result = reinterpret_cast<LRESULT>(                                              \
                            self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)),              \
                                             CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), call.id)); \
           return TRUE;)
// The handler returns nothing, so TRUE is reported for it in every case. The id is zero when the
// item belongs to a menu.
#define ON_WM_DRAWITEM()                                                                                     \
    KDX_WM(WM_DRAWITEM,                                                                                      \
           self->OnDrawItem(static_cast<int>(call.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)); \
           *call.result = TRUE; return TRUE;)
// The handler answers by filling in the item's size in the structure. For fixed-height owner-drawn
// lists in a dialog this comes before WM_INITDIALOG, so it must not depend on setup done there.
#define ON_WM_MEASUREITEM()                                                                                        \
    KDX_WM(WM_MEASUREITEM,                                                                                         \
           self->OnMeasureItem(static_cast<int>(call.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)); \
           *call.result = TRUE; return TRUE;)
// The position is meaningful only for the thumb codes and has just 16 bits: 70000 arrives as 4464,
// so longer ranges must be read with GetScrollInfo. The dynamic_cast gives null when the sender's
// object is no CScrollBar, for example a slider, instead of a pointer of the wrong type.
#define ON_WM_HSCROLL()                                                                                       \
    KDX_WM(WM_HSCROLL,                                                                                        \
           self->OnHScroll(LOWORD(call.wParam), HIWORD(call.wParam),                                          \
                           dynamic_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)))); \
           *call.result = 0; return TRUE;)
// Sliders and up-down controls send this as well, so a null third argument does not prove that the
// window's own scroll bar moved.
#define ON_WM_VSCROLL()                                                                                       \
    KDX_WM(WM_VSCROLL,                                                                                        \
           self->OnVScroll(LOWORD(call.wParam), HIWORD(call.wParam),                                          \
                           dynamic_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)))); \
           *call.result = 0; return TRUE;)
#define ON_WM_INITMENU()                                                                                             \
    KDX_WM(WM_INITMENU, self->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam))); *call.result = 0; \
           return TRUE;)
// The second argument is the popup's position in its parent menu; the third is nonzero for the
// window (system) menu.
#define ON_WM_INITMENUPOPUP()                                                                                       \
    KDX_WM(WM_INITMENUPOPUP,                                                                                        \
           self->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(call.wParam)),                           \
                                 LOWORD(static_cast<DWORD>(call.lParam)), HIWORD(static_cast<DWORD>(call.lParam))); \
           *call.result = 0; return TRUE;)
// The first argument is a command id, or a position if the flags contain MF_POPUP. Flags of 0xFFFF
// with a null menu mean that the menu has closed. The handle is passed raw, not as a CMenu.
#define ON_WM_MENUSELECT()                                                                                     \
    KDX_WM(WM_MENUSELECT,                                                                                      \
           self->OnMenuSelect(LOWORD(call.wParam), HIWORD(call.wParam), reinterpret_cast<HMENU>(call.lParam)); \
           *call.result = 0; return TRUE;)

// ---- commands and updates ------------------------------------------------------------------------------
// void fn()
#define ON_COMMAND(kdxId, memberFxn) \
    KDX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, kdxId, kdxId, nullptr, (self->*(memberFxn))(); return TRUE;)
// BOOL fn(UINT id): FALSE lets the route go on.
#define ON_COMMAND_EX(kdxId, memberFxn) \
    KDX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, kdxId, kdxId, nullptr, return (self->*(memberFxn))(call.id);)
// void fn(UINT id)
#define ON_COMMAND_RANGE(kdxId, kdxLast, memberFxn) \
    KDX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, kdxId, kdxLast, nullptr, (self->*(memberFxn))(call.id); return TRUE;)
// Both ends belong to the range, just as the single-id entries give the same id twice. The
// handler's own BOOL is returned, so it can decline some ids and let the route go on.
#define ON_COMMAND_EX_RANGE(kdxId, kdxLast, memberFxn) \
    KDX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, kdxId, kdxLast, nullptr, return (self->*(memberFxn))(call.id);)
// void fn(CCmdUI*)
#define ON_UPDATE_COMMAND_UI(kdxId, memberFxn)                             \
    KDX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, kdxId, kdxId, nullptr, \
                  (self->*(memberFxn))(static_cast<CCmdUI*>(call.extra));  \
                  return TRUE;)
// Shares WM_COMMAND with the command entries and is kept apart by its code, so one id can have
// both. The id is not passed separately; the handler must tell items apart through the CCmdUI.
#define ON_UPDATE_COMMAND_UI_RANGE(kdxId, kdxLast, memberFxn)                \
    KDX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, kdxId, kdxLast, nullptr, \
                  (self->*(memberFxn))(static_cast<CCmdUI*>(call.extra));    \
                  return TRUE;)

// ---- control notifications (WM_COMMAND from a child) ------------------------------------------------------
// void fn()
#define ON_CONTROL(code, kdxId, memberFxn) \
    KDX_MSG_ENTRY(WM_COMMAND, code, kdxId, kdxId, nullptr, (self->*(memberFxn))(); return TRUE;)
// void fn(UINT id)
#define ON_CONTROL_RANGE(code, kdxId, kdxLast, memberFxn) \
    KDX_MSG_ENTRY(WM_COMMAND, code, kdxId, kdxLast, nullptr, (self->*(memberFxn))(call.id); return TRUE;)
// BN_CLICKED is zero, the same code Windows reports for a menu choice, so the code alone does not
// tell a click from a menu command.
#define ON_BN_CLICKED(kdxId, memberFxn) ON_CONTROL(BN_CLICKED, kdxId, memberFxn)
#define ON_BN_DOUBLECLICKED(kdxId, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, kdxId, memberFxn)
// Buttons send the focus notifications only with the BS_NOTIFY style.
#define ON_BN_SETFOCUS(kdxId, memberFxn) ON_CONTROL(BN_SETFOCUS, kdxId, memberFxn)
#define ON_BN_KILLFOCUS(kdxId, memberFxn) ON_CONTROL(BN_KILLFOCUS, kdxId, memberFxn)
// Sent after the new text is drawn. Setting the text of a single-line edit from code triggers it
// too, so a handler that does so on the same control enters itself again.
#define ON_EN_CHANGE(kdxId, memberFxn) ON_CONTROL(EN_CHANGE, kdxId, memberFxn)
// Sent before the altered text is drawn, unlike EN_CHANGE.
#define ON_EN_UPDATE(kdxId, memberFxn) ON_CONTROL(EN_UPDATE, kdxId, memberFxn)
#define ON_EN_SETFOCUS(kdxId, memberFxn) ON_CONTROL(EN_SETFOCUS, kdxId, memberFxn)
#define ON_EN_KILLFOCUS(kdxId, memberFxn) ON_CONTROL(EN_KILLFOCUS, kdxId, memberFxn)
// Reports that an insertion was cut short because it exceeded the limit or the visible space.
#define ON_EN_MAXTEXT(kdxId, memberFxn) ON_CONTROL(EN_MAXTEXT, kdxId, memberFxn)
// Sent for the user's choices, not for CB_SETCURSEL. The edit part may still show the old text, so
// read the selected item from the list.
#define ON_CBN_SELCHANGE(kdxId, memberFxn) ON_CONTROL(CBN_SELCHANGE, kdxId, memberFxn)
#define ON_CBN_DBLCLK(kdxId, memberFxn) ON_CONTROL(CBN_DBLCLK, kdxId, memberFxn)
#define ON_CBN_SETFOCUS(kdxId, memberFxn) ON_CONTROL(CBN_SETFOCUS, kdxId, memberFxn)
#define ON_CBN_KILLFOCUS(kdxId, memberFxn) ON_CONTROL(CBN_KILLFOCUS, kdxId, memberFxn)
// Sent once the edited text is on screen; a combo box of the CBS_DROPDOWNLIST style has no edit
// part and does not send it.
#define ON_CBN_EDITCHANGE(kdxId, memberFxn) ON_CONTROL(CBN_EDITCHANGE, kdxId, memberFxn)
#define ON_CBN_EDITUPDATE(kdxId, memberFxn) ON_CONTROL(CBN_EDITUPDATE, kdxId, memberFxn)
// Arrives just before the list is shown, so its items can still be filled in here.
#define ON_CBN_DROPDOWN(kdxId, memberFxn) ON_CONTROL(CBN_DROPDOWN, kdxId, memberFxn)
// Its order relative to CBN_SELCHANGE is not fixed, so a handler must not assume the selection was
// already reported.
#define ON_CBN_CLOSEUP(kdxId, memberFxn) ON_CONTROL(CBN_CLOSEUP, kdxId, memberFxn)
#define ON_CBN_SELENDOK(kdxId, memberFxn) ON_CONTROL(CBN_SELENDOK, kdxId, memberFxn)
#define ON_CBN_SELENDCANCEL(kdxId, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, kdxId, memberFxn)
// List boxes send this only with LBS_NOTIFY, and not when code sets the selection with
// LB_SETCURSEL.
#define ON_LBN_SELCHANGE(kdxId, memberFxn) ON_CONTROL(LBN_SELCHANGE, kdxId, memberFxn)
#define ON_LBN_DBLCLK(kdxId, memberFxn) ON_CONTROL(LBN_DBLCLK, kdxId, memberFxn)
#define ON_LBN_SETFOCUS(kdxId, memberFxn) ON_CONTROL(LBN_SETFOCUS, kdxId, memberFxn)
#define ON_LBN_KILLFOCUS(kdxId, memberFxn) ON_CONTROL(LBN_KILLFOCUS, kdxId, memberFxn)
// Static controls send this only with the SS_NOTIFY style.
#define ON_STN_CLICKED(kdxId, memberFxn) ON_CONTROL(STN_CLICKED, kdxId, memberFxn)
#define ON_STN_DBLCLK(kdxId, memberFxn) ON_CONTROL(STN_DBLCLK, kdxId, memberFxn)

// ---- WM_NOTIFY ------------------------------------------------------------------------------------------------
// void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, kdxId, memberFxn)                                             \
    KDX_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(code), kdxId, kdxId, nullptr,          \
                  (self->*(memberFxn))(static_cast<NMHDR*>(call.extra), call.result); \
                  return TRUE;)
// void fn(UINT id, NMHDR*, LRESULT*)
#define ON_NOTIFY_RANGE(code, kdxId, kdxLast, memberFxn)                                       \
    KDX_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(code), kdxId, kdxLast, nullptr,                 \
                  (self->*(memberFxn))(call.id, static_cast<NMHDR*>(call.extra), call.result); \
                  return TRUE;)
// BOOL fn(UINT id, NMHDR*, LRESULT*): FALSE lets the route go on.
#define ON_NOTIFY_EX(code, kdxId, memberFxn)                                 \
    KDX_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(code), kdxId, kdxId, nullptr, \
                  return (self->*(memberFxn))(call.id, static_cast<NMHDR*>(call.extra), call.result);)
// The cast to WORD is needed because notification codes are negative numbers stored as unsigned:
// NM_CLICK, -2, becomes 0xFFFE. The code looked up must be cut to 16 bits in the same way, or the
// row cannot match.
#define ON_NOTIFY_EX_RANGE(code, kdxId, kdxLast, memberFxn)                    \
    KDX_MSG_ENTRY(WM_NOTIFY, static_cast<WORD>(code), kdxId, kdxLast, nullptr, \
                  return (self->*(memberFxn))(call.id, static_cast<NMHDR*>(call.extra), call.result);)

// ---- reflected notifications: the control handles its own ---------------------------------------------------
// void fn(NMHDR*, LRESULT*); the parent does not see the notification.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                             \
    KDX_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(code), 0, 0, nullptr, \
                  (self->*(memberFxn))(static_cast<NMHDR*>(call.extra), call.result);  \
                  return TRUE;)
// BOOL fn(NMHDR*, LRESULT*): FALSE lets the parent see it too.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                          \
    KDX_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(code), 0, 0, nullptr, \
                  return (self->*(memberFxn))(static_cast<NMHDR*>(call.extra), call.result);)
// void fn()
#define ON_CONTROL_REFLECT(code, memberFxn) \
    KDX_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, nullptr, (self->*(memberFxn))(); return TRUE;)
// BOOL fn(): FALSE lets the parent see it too.
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
    KDX_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, nullptr, return (self->*(memberFxn))();)
// No id is given because the button handles its own click; since the row returns TRUE, the parent
// does not get to handle it.
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
// HBRUSH CtlColor(CDC*, UINT ctlColor): null lets the parent answer.
#define ON_WM_CTLCOLOR_REFLECT()                                                                              \
    KDX_WM(WM_REFLECT_BASE + WM_CTLCOLOR, *call.result = reinterpret_cast<LRESULT>(self->CtlColor(            \
                                              CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)), call.id)); \
           return *call.result != 0;)
// void DrawItem(LPDRAWITEMSTRUCT) / void MeasureItem(LPMEASUREITEMSTRUCT)
#define ON_WM_DRAWITEM_REFLECT()                                                                           \
    KDX_WM(WM_REFLECT_BASE + WM_DRAWITEM, self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)); \
           *call.result = TRUE; return TRUE;)
// Only the structure is passed on; the control id in wParam is dropped, as the control is
// measuring its own items.
#define ON_WM_MEASUREITEM_REFLECT()                                                                                 \
    KDX_WM(WM_REFLECT_BASE + WM_MEASUREITEM, self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)); \
           *call.result = TRUE; return TRUE;)
// void HScroll(UINT code, UINT pos) / VScroll
#define ON_WM_HSCROLL_REFLECT()                                                                                     \
    KDX_WM(WM_REFLECT_BASE + WM_HSCROLL, self->HScroll(LOWORD(call.wParam), HIWORD(call.wParam)); *call.result = 0; \
           return TRUE;)
// Without a scroll bar argument, since the control receiving this is the one that scrolled. The
// position has the same 16-bit limit as in the parent's version.
#define ON_WM_VSCROLL_REFLECT()                                                                                     \
    KDX_WM(WM_REFLECT_BASE + WM_VSCROLL, self->VScroll(LOWORD(call.wParam), HIWORD(call.wParam)); *call.result = 0; \
           return TRUE;)

// ---- own messages ------------------------------------------------------------------------------------------------
// LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) \
    KDX_WM(message, *call.result = (self->*(memberFxn))(call.wParam, call.lParam); return TRUE;)
// void fn()
#define ON_MESSAGE_VOID(message, memberFxn) KDX_WM(message, (self->*(memberFxn))(); *call.result = 0; return TRUE;)
// A message number kept in a variable (RegisterWindowMessageW); LRESULT fn(WPARAM, LPARAM).
#define ON_REGISTERED_MESSAGE(variable, memberFxn)                                                                  \
    KDX_MSG_ENTRY(0xFFFFFFFFu, 0, 0, 0, &(variable), *call.result = (self->*(memberFxn))(call.wParam, call.lParam); \
                  return TRUE;)
// A message posted to a CWinThread's thread (no window); void fn(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(message, memberFxn) \
    KDX_WM(message, (self->*(memberFxn))(call.wParam, call.lParam); *call.result = 0; return TRUE;)
