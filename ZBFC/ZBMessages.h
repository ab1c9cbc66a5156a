#pragma once
// The library's window messages. The numbers are fixed: the client program
// handles them by number. Each is sent (SendMessageW) unless marked posted.
#include "platform/base/wintypes.h"

constexpr UINT ZBM_ITEMSELECT = 333;        // drop list -> owner, combo box -> parent; wParam index
constexpr UINT ZBM_DATECLICK = 21025;       // date table -> parent; wParam its window, lParam the cell
constexpr UINT ZBM_MONTHCHANGE = 21026;     // date table -> parent; lParam year * 10000 + month * 100
constexpr UINT ZBM_CHECKALL = 21027;        // header -> its list; wParam the new check-all state
constexpr UINT ZBM_COLUMNWIDTH = 21028;     // header -> its list; wParam the resized column
constexpr UINT ZBM_LISTDBLCLK = 21029;      // list -> parent; wParam the row selected before
constexpr UINT ZBM_TREEREDRAW = 21030;      // to a tree: repaint its items
constexpr UINT ZBM_TREEDBLCLK = 21031;      // tree -> parent; wParam its window, lParam the item
constexpr UINT ZBM_TREECLICK = 21032;       // tree -> parent; wParam its window, lParam the selection
constexpr UINT ZBM_LISTCLICK = 21033;       // list -> parent; wParam its window, lParam the row or -1
constexpr UINT ZBM_LISTRCLICK = 21034;      // list -> parent; as ZBM_LISTCLICK
constexpr UINT ZBM_TREERCLICK = 21035;      // tree -> parent; as ZBM_TREECLICK
constexpr UINT ZBM_TABCHANGE = 21036;       // tab control -> parent; wParam its window, lParam the index
constexpr UINT ZBM_PAGEPREV = 21037;        // pager -> its list; wParam the current page
constexpr UINT ZBM_PAGENEXT = 21038;        // pager -> its list
constexpr UINT ZBM_PAGEFIRST = 21039;       // pager -> its list
constexpr UINT ZBM_PAGELAST = 21040;        // pager -> its list
constexpr UINT ZBM_SORTCOLUMN = 21041;      // header -> its list; wParam the clicked column
constexpr UINT ZBM_TOOLBARCLICK = 21042;    // tool bar -> parent; wParam the item
constexpr UINT ZBM_DROPDELETE = 21043;      // drop list -> parent, posted; wParam the row
constexpr UINT ZBM_TIMETABLECLICK = 21044;  // time table -> parent; wParam its window
