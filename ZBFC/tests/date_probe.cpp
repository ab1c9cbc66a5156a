// Answers date questions for date_vs_python.py, one per input line:
//   off  Y M D N      -> the date N days later (N may be negative)
//   diff Y M D Y M D  -> the inclusive day count (first minus second)
//   dow  Y M D        -> the weekday, 0 = Sunday
//   ts   Y M D h m s S -> seconds since S-01-01 00:00:00
//   days Y M D        -> the day number from year 0
#include <cstdio>
#include <cstring>

#include "ZBFC/ZBDateTime.h"

int main() {
    char op[8];
    while (std::scanf("%7s", op) == 1) {
        int y, m, d;
        if (std::scanf("%d %d %d", &y, &m, &d) != 3) return 2;
        ZBDateTime a(static_cast<unsigned short>(y), static_cast<unsigned short>(m), static_cast<unsigned short>(d));
        if (!std::strcmp(op, "off")) {
            int n;
            if (std::scanf("%d", &n) != 1) return 2;
            a.OffDate(n);
            std::printf("%u\n", a.GetInitegerDate());
        } else if (!std::strcmp(op, "diff")) {
            int y2, m2, d2;
            if (std::scanf("%d %d %d", &y2, &m2, &d2) != 3) return 2;
            ZBDateTime b(static_cast<unsigned short>(y2), static_cast<unsigned short>(m2),
                         static_cast<unsigned short>(d2));
            std::printf("%ld\n", a - b);
        } else if (!std::strcmp(op, "dow")) {
            std::printf("%d\n", ZBDateTime::GetDayOfWeekByDate(y, m, d));
        } else if (!std::strcmp(op, "ts")) {
            int h, mi, s, start;
            if (std::scanf("%d %d %d %d", &h, &mi, &s, &start) != 4) return 2;
            a.SetTime(static_cast<unsigned short>(h), static_cast<unsigned short>(mi), static_cast<unsigned short>(s));
            std::printf("%u\n", a.GetTimeStamp(static_cast<unsigned>(start)));
        } else if (!std::strcmp(op, "days")) {
            std::printf("%u\n", a.GetDays());
        } else {
            return 2;
        }
    }
    return 0;
}
