// One line per page: the page's class for its number.
#include "manager/attendance/AttendancePages.h"

#include "platform/mfc/CDialog.h"

std::unique_ptr<CDialog> MakeAttendancePage(int pageNumber) {
    switch (pageNumber) {
    default: return nullptr;
    }
}
