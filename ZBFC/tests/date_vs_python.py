#!/usr/bin/env python3
"""ZBDateTime's date arithmetic against Python's datetime: offsets across
month ends and leap years, inclusive day counts, weekdays, time stamps and
day numbers, for a table of dates from 1900 to 2400 (each month's first and
last days, the leap days, and a seeded random sample).

Usage: date_vs_python.py <date_probe program>"""
import datetime
import random
import subprocess
import sys


def dates():
    out = set()
    for year in list(range(1900, 1905)) + list(range(1995, 2031)) + [2096, 2100, 2104, 2200, 2399, 2400]:
        for month in range(1, 13):
            first = datetime.date(year, month, 1)
            nxt = datetime.date(year + (month == 12), month % 12 + 1, 1)
            out.update({first, nxt - datetime.timedelta(days=1), first + datetime.timedelta(days=14)})
    rng = random.Random(31)
    base = datetime.date(1900, 1, 1).toordinal()
    span = datetime.date(2400, 12, 31).toordinal() - base
    out.update(datetime.date.fromordinal(base + rng.randrange(span)) for _ in range(400))
    return sorted(out)


def main():
    probe = sys.argv[1]
    rng = random.Random(7)
    table = dates()
    queries, expected = [], []
    for d in table:
        for n in (1, -1, 28, -29, 31, -60, 365, -366, rng.randrange(-4000, 4000)):
            target = d + datetime.timedelta(days=n)
            if target.year < 1900 or target.year > 2500:
                continue
            queries.append(f"off {d.year} {d.month} {d.day} {n}")
            expected.append(f"{target.year * 10000 + target.month * 100 + target.day}")
        other = rng.choice(table)
        queries.append(f"diff {d.year} {d.month} {d.day} {other.year} {other.month} {other.day}")
        days = (d - other).days
        expected.append(str(days + 1 if days >= 0 else 0))
        queries.append(f"dow {d.year} {d.month} {d.day}")
        expected.append(str((d.weekday() + 1) % 7))  # Python: Monday 0; here Sunday 0
        queries.append(f"days {d.year} {d.month} {d.day}")
        # Day numbers from year 0 (a leap year of 366 days) with 0-01-01 as 1.
        expected.append(str(d.toordinal() + 366))
        if d.year >= 2018 and d.year < 2150:
            h, mi, s = rng.randrange(24), rng.randrange(60), rng.randrange(60)
            moment = datetime.datetime(d.year, d.month, d.day, h, mi, s)
            seconds = int((moment - datetime.datetime(2018, 1, 1)).total_seconds())
            queries.append(f"ts {d.year} {d.month} {d.day} {h} {mi} {s} 2018")
            expected.append(str(seconds))
    run = subprocess.run([probe], input="\n".join(queries) + "\n", capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(f"probe failed ({run.returncode}): {run.stderr}")
        return 1
    answers = run.stdout.split()
    if len(answers) != len(expected):
        print(f"{len(answers)} answers for {len(expected)} questions")
        return 1
    wrong = [(q, e, a) for q, e, a in zip(queries, expected, answers) if e != a]
    for q, e, a in wrong[:20]:
        print(f"{q}: expected {e}, got {a}")
    print(f"{len(queries)} questions, {len(wrong)} wrong")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
