#!/usr/bin/env python3
"""Fails when the client could carry a test verb without KDX_TEST_VERBS.

The test hook's verbs are built only with KDX_TEST_VERBS: every source that
registers one is added to its library by kdx_manager_test_verbs() (the hook's
table, TestVerbTable.cpp, among them), and a client built without them has no
RegisterTestCommand at all. This check finds, in the client's sources
(manager/, tests, fuzz targets and benchmarks apart):
- a source that names RegisterTestCommand but is not one of those files
  (its verbs would be in every build; without the verbs it would not link);
- a file of kdx_manager_test_verbs() that a CMake file also lists anywhere
  else (built in every build after all);
- a file of kdx_manager_test_verbs() that does not exist.

Usage: check_test_verbs.py <source root>   (the folder holding manager/)
"""
import os
import re
import sys

SKIPPED = {"tests", "fuzz", "bench", "ref"}
CALL = re.compile(r"kdx_manager_test_verbs\(\s*(\S+)((?:\s+[^\s)]+)*)\s*\)")
NAMED = re.compile(r"\bRegisterTestCommand\b")
# The hook declares the function for the verbs; it registers none itself.
DECLARED_IN = {"manager/shell/TestCommands.h"}


def rel(root, path):
    return os.path.relpath(path, root).replace(os.sep, "/")


def verb_files(root):
    """{file: CMake file} of every kdx_manager_test_verbs() call, and the CMake texts without them."""
    files, texts = {}, {}
    for folder, subs, names in os.walk(os.path.join(root, "manager")):
        subs[:] = sorted(subs)
        if "CMakeLists.txt" not in names:
            continue
        cmake = os.path.join(folder, "CMakeLists.txt")
        with open(cmake, encoding="utf-8") as f:
            text = "".join(line for line in f if not line.lstrip().startswith("#"))
        for m in CALL.finditer(text):
            for word in m.group(2).split():
                path = word.replace("${CMAKE_CURRENT_SOURCE_DIR}", folder)
                if not os.path.isabs(path):
                    path = os.path.join(folder, path)
                files[rel(root, os.path.normpath(path))] = rel(root, cmake)
        texts[rel(root, cmake)] = CALL.sub("", text)
    return files, texts


def check(root):
    faults = []
    files, texts = verb_files(root)
    for name, cmake in sorted(files.items()):
        if not os.path.exists(os.path.join(root, name)):
            faults.append(f"{cmake}: {name} does not exist")
        base = os.path.basename(name)
        for other, text in texts.items():
            if re.search(r"(^|[\s/(])" + re.escape(base) + r"($|[\s)])", text, re.M):
                faults.append(f"{other}: lists {base}, a file of kdx_manager_test_verbs() ({cmake})")
    for folder, subs, names in os.walk(os.path.join(root, "manager")):
        subs[:] = sorted(s for s in subs if s not in SKIPPED)
        for name in sorted(n for n in names if n.endswith((".h", ".cpp"))):
            path = rel(root, os.path.join(folder, name))
            if path in files or path in DECLARED_IN:
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if NAMED.search(line):
                        faults.append(f"{path}:{number}: names RegisterTestCommand outside the verbs' files")
                        break
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print("test verbs outside kdx_manager_test_verbs(): the release client would carry them", file=sys.stderr)
        return 1
    print("every test verb is built with KDX_TEST_VERBS only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
