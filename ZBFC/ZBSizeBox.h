#pragma once
// The resize logic of windows without a system sizing frame: a grip band
// along the inside of the client area, the resize cursors over it, and a
// drag that moves the grabbed edges within a minimum and a maximum size.
// The second base of ZBDialog and ZBMainWindow (which is resized by its
// system frame and only carries it). No virtual operations.
//
// Points are in the window's client coordinates. A drag that breaks the
// size limits is dropped without a word; the window keeps its last
// accepted rectangle.
#include "ZBFC/ZBTypes.h"
#include "platform/ui/winuser.h"

class ZBWindow;

class ZBSizeBox {
public:
    // Zones of the grip band.
    enum { kNone = -1, kLeft, kRight, kTop, kBottom, kTopLeft, kBottomLeft, kTopRight, kBottomRight };

    ZBSizeBox();
    ZBSizeBox(const ZBSizeBox&) = default;
    ZBSizeBox& operator=(const ZBSizeBox&) = default;

protected:
    // Starts a drag when the point lies in the grip band; 1.
    int StartResize(ZBWindow* window, ZBPoint& point);
    // Not resizing: the hover cursor. Resizing: one step of the drag (the
    // point is turned into screen coordinates in place); 1.
    int Resize(ZBWindow* window, ZBPoint& point);
    // Ends the drag: the arrow cursor, the capture released; 1.
    int EndResize();

    POINT pressPoint_;  // screen coordinates at the last StartResize
    int zone_;
    BOOL resizing_;
    int gripWidth_;
    RECT pressRect_;  // the window rectangle at the last StartResize
    int minWidth_;
    int minHeight_;
    int maxWidth_;
    int maxHeight_;
    HCURSOR cursor_;  // the resize cursor chosen last

private:
    // The zone of a client point (kNone off the band) and its cursor.
    int ZoneAt(const ZBRect& client, const ZBPoint& point, HCURSOR* cursor) const;
};
