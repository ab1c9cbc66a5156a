#!/usr/bin/python3
"""The text-id check on small trees: it must see each way code and resource
scripts name a text, and each fault of a language file."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_ids.py")

CODE = """
const std::wstring& a = CLanguage::instance()->TranslateString(355);
std::wstring b = props::ClientText(226, L"fallback");
constexpr UINT kStrClosing = 332;
static const Row rows[] = {{447, L"Check-in"}};
std::wstring c = lang->TranslatePublicString(100116);
"""
SCRIPT = """
#define IDD_DEMO 291
IDD_DEMO DIALOGEX 0, 0, 10, 10
CAPTION "Person"
BEGIN
    LTEXT           "Name",9001,1,1,1,1
    EDITTEXT        1000,1,1,1,1
    PUSHBUTTON      "...",1001,1,1,1,1
END
128 MENU
BEGIN
    POPUP "&System"
    BEGIN
        MENUITEM "E&xit", 57665
        MENUITEM SEPARATOR
        POPUP "&Language"
        BEGIN
            MENUITEM "&English", 32948
        END
    END
END
"""
KEYS = ["1-0-355", "1-0-226", "1-0-332", "1-0-447", "0-0-100116", "1-291-0", "1-291-9001", "1-128-|0",
        "1-128-57665", "1-128-|0|2", "1-128-32948"]


class CheckIds(unittest.TestCase):
    def run_check(self, english, chinese):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "manager", "demo"))
            os.makedirs(os.path.join(root, "language"))
            with open(os.path.join(root, "manager", "demo", "Demo.cpp"), "w") as f:
                f.write(CODE)
            with open(os.path.join(root, "manager", "demo", "Demo.rc"), "w") as f:
                f.write(SCRIPT)
            for name, entries in (("english", english), ("chinese", chinese)):
                with open(os.path.join(root, "language", name + ".lan"), "w", encoding="utf-8") as f:
                    f.write("".join("%s=%s\n" % kv for kv in entries.items()))
            run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_every_kind_of_use_is_found(self):
        full = {key: "text" for key in KEYS}
        self.assertEqual(self.run_check(full, dict(full))[0], 0)
        for key in KEYS:
            lacking = {k: v for k, v in full.items() if k != key}
            status, out = self.run_check(dict(full), lacking)
            self.assertEqual(status, 1, key)
            self.assertIn(key, out)

    def test_faults_of_the_texts(self):
        full = {key: "text" for key in KEYS}
        for english, chinese, fault in (
            ({"1-0-355": ".....Schedule"}, {}, "place-holder"),
            ({}, {"1-0-355": "..........恢复所有视频"}, "place-holder"),
            ({"1-291-9001": "ENABLE_EMERGENCY_PASSWORD"}, {}, "raw key"),
            ({"1-0-226": "正在自动录像"}, {}, "Chinese in english.lan"),
            ({"1-0-999": "only English"}, {}, "not in chinese.lan"),
        ):
            status, out = self.run_check(dict(full, **english), dict(full, **chinese))
            self.assertEqual(status, 1, fault)
            self.assertIn(fault, out)


if __name__ == "__main__":
    unittest.main()
