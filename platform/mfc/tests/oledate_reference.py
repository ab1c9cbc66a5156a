#!/usr/bin/env python3
"""Expected COleDateTime values from Python's datetime, for values_test.

Prints one line per case, fields separated by '|':
  D|y m d H M S|DATE|dow doy|formatted           (dow 1 = Sunday)
  A|y m d H M S|span days|y m d H M S|DATE       (adding a span)
  S|y m d H M S|y m d H M S|difference in days   (subtracting)
  P|flags|text|y m d H M S or invalid            (parsing)
The OLE DATE counts days from 1899-12-30; before it the fraction counts
forward from the day (1899-12-29 06:00 is -1.25).
"""
from datetime import datetime, timedelta

EPOCH = datetime(1899, 12, 30)
FORMAT = "%Y-%m-%d %H:%M:%S|%a %A %b %B|%j %w %y %I %p"

def ole(dt):
    linear = (dt - EPOCH) / timedelta(days=1)
    if linear >= 0:
        return linear
    day = int(linear // 1)
    frac = linear - day
    return day - frac if frac else float(day)

def parts(dt):
    return "%d %d %d %d %d %d" % (dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second)

DATES = [
    (1899, 12, 30, 0, 0, 0), (1899, 12, 29, 6, 0, 0), (1899, 12, 31, 23, 59, 59),
    (1900, 1, 1, 0, 0, 0), (1900, 2, 28, 12, 0, 0), (1900, 3, 1, 0, 0, 1),
    (1904, 2, 29, 8, 30, 0), (1999, 12, 31, 23, 59, 59), (2000, 1, 1, 0, 0, 0),
    (2000, 2, 29, 13, 4, 5), (2023, 2, 28, 18, 0, 0), (2024, 2, 29, 0, 0, 0),
    (2024, 12, 31, 12, 0, 0), (1800, 1, 1, 1, 2, 3), (100, 1, 1, 0, 0, 0),
    (9999, 12, 31, 23, 59, 59), (1752, 9, 14, 0, 0, 0), (1970, 1, 1, 0, 0, 0),
]
SPANS = [1.0, -1.0, 0.5, -0.25, 366.0, -400.75, 1.0 / 86400, 59.0, -36524.0]
PAIRS = [((2024, 3, 1, 0, 0, 0), (2024, 2, 28, 0, 0, 0)), ((1900, 3, 1, 0, 0, 0), (1900, 2, 28, 0, 0, 0)),
         ((1899, 12, 29, 6, 0, 0), (1899, 12, 30, 18, 0, 0)), ((2000, 1, 1, 0, 0, 0), (1999, 12, 31, 23, 59, 59))]
PARSES = [
    (0, "2024-02-29 13:04:05"), (0, "2024/2/29"), (0, "1900.3.1"), (0, "12/31/1999 11:59 PM"),
    (0, "1/1/2000 12:00 AM"), (0, "2023-02-29"), (0, "1900-02-29"), (0, "2024-13-01"), (0, "garbage"),
    (1, "07:30"), (1, "23:59:59"), (1, "24:00"), (2, "2024-02-29"), (0, "  2000-01-01T08:00  "),
]
PARSE_FORMATS = {0: None, 1: "time", 2: "date"}

def parse(flags, text):
    text = text.strip()
    if flags == 1:
        for fmt in ("%H:%M:%S", "%H:%M"):
            try:
                t = datetime.strptime(text, fmt)
                return EPOCH.replace(hour=t.hour, minute=t.minute, second=t.second)
            except ValueError:
                pass
        return None
    for fmt in ("%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M", "%Y-%m-%d", "%Y/%m/%d", "%Y.%m.%d",
                "%m/%d/%Y %I:%M %p", "%m/%d/%Y"):
        try:
            return datetime.strptime(text, fmt)
        except ValueError:
            pass
    return None

for d in DATES:
    dt = datetime(*d)
    print("D|%s|%.12f|%d %d|%s" % (parts(dt), ole(dt), (dt.isoweekday() % 7) + 1, dt.timetuple().tm_yday,
                                  dt.strftime(FORMAT)))
for d in DATES:
    for span in SPANS:
        dt = datetime(*d)
        try:
            r = dt + timedelta(days=span)
        except OverflowError:
            continue
        r = (r + timedelta(microseconds=500000)).replace(microsecond=0)
        if r.year < 100:
            continue
        print("A|%s|%.12f|%s|%.12f" % (parts(dt), span, parts(r), ole(r)))
for a, b in PAIRS:
    da, db = datetime(*a), datetime(*b)
    print("S|%s|%s|%.12f" % (parts(da), parts(db), (da - db) / timedelta(days=1)))
for flags, text in PARSES:
    r = parse(flags, text)
    print("P|%d|%s|%s" % (flags, text, parts(r) if r else "invalid"))
