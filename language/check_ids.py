#!/usr/bin/python3
"""Fails when a text id the programs use is missing from a language file.

Finds the ids code asks the language table for: calls of the look-ups and
of the wrappers the windows use over them, text-id constants and fields, and
the {id, L"fallback"} tables; and the dialog texts of the resource scripts
(every control with a text, by its "<program>-<dialog>-<control>" key). Each
must have an entry in every language file (english.lan and chinese.lan).
Usage: check_ids.py [root]  (prints what is missing, exit status 1 then).
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LANGUAGES = ("english", "chinese")
# Program of the sources under each folder (the server's windows also read
# the client's texts through TranslateString2).
FOLDERS = (("manager", 1), ("server/app", 2), ("recordserver", 3))

# Calls whose first argument is a text id: the look-ups and the wrappers over them.
LOOKUPS = (
    "TranslateString|TranslatePublicString|Text|Lang|Public|ClientText|PublicText|AttendanceText|"
    "PublicStringOr|LangText|FailedCheck|DeleteQuestion|ProgramRefusal|Program|Confirm|program|pub|"
    "publicText|Tell|TextOf|Tr|ProgramText|PaneText|FrameText|PublicOr|Texts|TextId"
)
CALL = re.compile(r"(?<![\w.>])(?:\w+::)?(%s)\(\s*(\d{2,6})\s*[,)]" % LOOKUPS)
SECOND = re.compile(r"TranslateString2\(\s*(\d{2,6})\s*\)")
# Constants and fields that hold a text id.
CONSTANT = re.compile(r"\bk(?:Str[A-Z]\w*|Text(?!Chars|Len|Max|Size)[A-Z]\w*|\w*(?:TextId|TitleId|String|Question))\s*(?:=|\{)\s*(\d{2,6})\b")
FIELD = re.compile(r"\.(?:textId|titleId|labelTextId|textID|captionId|messageId)\s*=\s*(\d{2,6})\b")
# Public text ids (100000 and up) appear as plain numbers in tables and switches.
PUBLIC = re.compile(r"(?<![\w.])(100(?!000)[0-4]\d\d)(?![\w.])")  # 100000 itself is a count
# {id, L"fallback"} rows of text tables.
ROW = re.compile(r"\{\s*(\d{2,6})\s*,\s*(?:L\"|true\b|false\b)")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def language_texts(name):
    texts = {}
    with open(os.path.join(ROOT, "language", name + ".lan"), encoding="utf-8-sig") as f:
        for line in f:
            if "=" in line and not line.startswith(";"):
                key, value = line.split("=", 1)
                if value.strip():
                    texts.setdefault(key.strip(), value.strip())
    return texts


CJK = re.compile("[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
RAW_KEY = re.compile(r"[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+")


def text_faults(name, texts):
    """Texts no operator should see: place-holders of dots, raw keys, Chinese in the English file."""
    faults = []
    for key, value in sorted(texts.items()):
        if re.match(r"\.{2,}[^.]", value):
            faults.append("%s=%s: a place-holder of dots in %s.lan" % (key, value, name))
        if RAW_KEY.fullmatch(value):
            faults.append("%s=%s: a raw key in %s.lan" % (key, value, name))
        if name == "english" and CJK.search(value):
            faults.append("%s=%s: Chinese in english.lan" % (key, value))
    return faults


def text_key(program, number):
    number = int(number)
    return "0-0-%d" % number if number >= 100000 else "%d-0-%d" % (program, number)


def code_keys():
    found = {}
    for folder, program in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "ref")]
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = COMMENT.sub("", f.read())
                where = os.path.relpath(path, ROOT)
                for m in CALL.finditer(text):
                    found.setdefault(text_key(program, m.group(2)), where)
                for m in PUBLIC.finditer(text):
                    found.setdefault(text_key(program, m.group(1)), where)
                for pattern in (CONSTANT, FIELD, ROW):
                    for m in pattern.finditer(text):
                        found.setdefault(text_key(program, m.group(1)), where)
                for m in SECOND.finditer(text):
                    found.setdefault(text_key(1, m.group(1)), where)
    return found


DIALOG = re.compile(r"^\s*(\w+)\s+DIALOGEX?\b.*?^\s*BEGIN\s*$(.*?)^\s*END\s*$", re.S | re.M)
CAPTION = re.compile(r'^\s*CAPTION\s+"((?:[^"]|"")*)"', re.M)
CONTROL = re.compile(r'^\s*(?:LTEXT|RTEXT|CTEXT|PUSHBUTTON|DEFPUSHBUTTON|GROUPBOX|CONTROL|AUTOCHECKBOX|'
                     r'AUTORADIOBUTTON|CHECKBOX|RADIOBUTTON)\s+"((?:[^"]|"")*)"\s*,\s*([\w-]+)', re.M)
DEFINE_LINE = re.compile(r"^\s*#define\s+(\w+)\s+(-?(?:0[xX][0-9a-fA-F]+|\d+))\b", re.M)


class DEFINE:  # noqa: N801 - the #define lines of a header or script, numbers in decimal
    @staticmethod
    def findall(text):
        return [(name, str(int(value, 0))) for name, value in DEFINE_LINE.findall(text)]


def resource_keys():
    """Dialog captions and control texts of every program's resource scripts."""
    found = {}
    for folder, program in FOLDERS:
        defines = {"IDOK": "1", "IDCANCEL": "2", "IDYES": "6", "IDNO": "7", "IDC_STATIC": "-1"}
        scripts = []
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "ref")]
            for name in files:
                path = os.path.join(base, name)
                if name.endswith(".h"):
                    with open(path, encoding="utf-8", errors="replace") as f:
                        defines.update(DEFINE.findall(f.read()))
                elif name.endswith(".rc"):
                    scripts.append(path)
        for path in scripts:
            with open(path, encoding="utf-8", errors="replace") as f:
                defines.update(DEFINE.findall(f.read()))
        for path in scripts:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            where = os.path.relpath(path, ROOT)
            for m in DIALOG.finditer(text):
                dialog = defines.get(m.group(1), m.group(1))
                head = text[m.start():m.start(2)]
                caption = CAPTION.search(head)
                if caption and caption.group(1).strip():
                    found.setdefault("%d-%s-0" % (program, dialog), where)
                for c in CONTROL.finditer(m.group(2)):
                    label, control = c.group(1), defines.get(c.group(2), c.group(2))
                    if not label.strip() or re.fullmatch(r"[-.>< :/()|]*", label):
                        continue  # no text, or a sign that needs none ("...", "-->")
                    if control == "-1":
                        found.setdefault("%d-%s-(static %s)" % (program, dialog, label), where)
                    else:
                        found.setdefault("%d-%s-%s" % (program, dialog, control), where)
    return found


MENU = re.compile(r"^\s*(\w+)\s+MENU\b[^\n]*\n\s*BEGIN\s*$", re.M)
MENU_LINE = re.compile(r'^\s*(?:(POPUP)\s+"((?:[^"]|"")*)"|(MENUITEM)\s+(SEPARATOR|"((?:[^"]|"")*)"\s*,\s*(\w+))|(BEGIN)|(END))')


def menu_keys_of(text, start, program, menu, defines, found, where):
    """The keys of one MENU resource's items: commands by id, pop-ups by position."""
    stack = []  # (key of the open pop-up, next position in it)
    parent, position, pending = "", 0, None
    for line in text[start:].split("\n"):
        m = MENU_LINE.match(line)
        if not m:
            continue
        if m.group(7):  # BEGIN
            if pending is not None:
                stack.append((parent, position))
                parent, position, pending = pending, 0, None
            continue
        if m.group(8):  # END
            if not stack:
                return
            parent, position = stack.pop()
            continue
        if m.group(1):  # POPUP
            key = ("%d-%s-|%d" % (program, menu, position)) if not parent else "%s|%d" % (parent, position)
            if not re.fullmatch(r"\d*", m.group(2)):  # a numbered place-holder pop-up is never shown
                found.setdefault(key, where)
            pending = key
        elif m.group(4) != "SEPARATOR":
            found.setdefault("%d-%s-%s" % (program, menu, defines.get(m.group(6), m.group(6))), where)
        position += 1


def menu_keys():
    found = {}
    for folder, program in FOLDERS:
        defines = {}
        scripts = []
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "ref")]
            for name in files:
                if name.endswith((".h", ".rc")):
                    with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                        defines.update(DEFINE.findall(f.read()))
                    if name.endswith(".rc"):
                        scripts.append(os.path.join(base, name))
        for path in scripts:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in MENU.finditer(text):
                menu = defines.get(m.group(1), m.group(1))
                menu_keys_of(text, m.end(), program, menu, defines, found, os.path.relpath(path, ROOT))
    return found


def main():
    files = {name: language_texts(name) for name in LANGUAGES}
    missing = 0
    for name in LANGUAGES:
        for fault in text_faults(name, files[name]):
            missing += 1
            print(fault)
    every = set().union(*files.values())
    for key in sorted(every):
        lacking = [name for name in LANGUAGES if key not in files[name]]
        if lacking:
            missing += 1
            print("%s: in one language file, not in %s" % (key, ", ".join(n + ".lan" for n in lacking)))
    for source in (code_keys(), resource_keys(), menu_keys()):
        for key, where in sorted(source.items()):
            lacking = [name for name in LANGUAGES if key not in files[name]]
            if lacking:
                missing += 1
                print("%s (%s): not in %s" % (key, where, ", ".join(n + ".lan" for n in lacking)))
    print("%d faults" % missing)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
