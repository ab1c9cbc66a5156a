"""Reads a CSV file the client exported with Python's csv module (the file is
8-bit text in the client's code page, read here as UTF-8) and prints each
row as "ROW a|b|c"."""
import csv
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f):
        print("ROW " + "|".join(row))
