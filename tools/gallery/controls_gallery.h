#pragma once
// The common-controls gallery: a dialog from controls_gallery.rc with a
// rebar holding a tool bar, a tab control, date and time pickers, an IP
// address, a button with a tool tip, a scrolling canvas with the system
// scroll bars, an edit, a report list view (check boxes, grid lines, info
// tips, custom-drawn rows, sorting by column click), a tree view with check
// boxes and a status bar. It fills them with fixed data (so its pictures
// can be compared) and records every notification it hears as a line of
// text. Shared by the gallery program and its tests.
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "tools/gallery/controls_gallery_ids.h"

namespace gallery {

// One line per notification or command, e.g. "LVN_COLUMNCLICK 2",
// "TVN_SELCHANGED Station 0-1", "DTN_DATETIMECHANGE date 2024-05-07".
using Log = std::vector<std::string>;

// Makes the dialog (modeless, shown) over `owner`; the resources are the
// calling program's. Lines go to `log` when given. Close (or Escape) ends
// the dialog and posts WM_QUIT when `quitOnClose`.
HWND CreateControlsGallery(HWND owner, Log* log, bool quitOnClose);

// The fixed values the gallery starts with.
constexpr WORD kYear = 2024, kMonth = 5, kDay = 6, kHour = 9, kMinute = 30;
constexpr int kRows = 12;

}  // namespace gallery
