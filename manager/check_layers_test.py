#!/usr/bin/python3
"""The layer check on small trees: each way a file can reach above its
folder, and the ways that stay allowed."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# (case, {path: text}, passes)
CASES = [
    ("downward include", {"manager/deviceadmin/panes/Pane.cpp": '#include "manager/devices/DeviceMap.h"\n'}, True),
    ("own folder", {"manager/devices/DeviceMap.cpp": '#include "manager/devices/DeviceMap.h"\n'}, True),
    ("another folder of its area", {"manager/devices/liveview/P.cpp": '#include "manager/devices/tree/Tree.h"\n'}, True),
    ("src belongs to its folder", {"manager/devices/tree/src/TreeText.h": '#include "manager/devices/tree/Tree.h"\n'},
     True),
    ("headers outside the client", {"manager/shell/Skin.cpp": '#include "platform/mfc/afxwin.h"\n#include <map>\n'},
     True),
    ("tests may reach the top", {"manager/shell/tests/t.cpp": '#include "manager/app/MainFrame.h"\n'}, True),
    ("upward include", {"manager/shell/PersonQueries.h": '#include "manager/personnel/PersonelInfo.h"\n'}, False),
    ("upward from a src folder", {"manager/devices/tree/src/T.h": '#include "manager/deviceadmin/panes/DevConfigPane.h"\n'},
     False),
    ("indented include", {"manager/devices/liveview/P.cpp": '#if 1\n  #  include "manager/personnel/Person.h"\n#endif\n'},
     False),
    ("relative include upward",
     {"manager/schedules/S.cpp": '#include "../attendance/R.h"\n', "manager/attendance/R.h": ""},
     False),
    ("resource script upward", {"manager/shell/KDXManager.rc": '#include "manager/app/FrameCommandIds.h"\n'},
     False),
    ("folder without a row", {"manager/maps/Map.cpp": '#include "manager/shell/Skin.h"\n'}, False),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for case, files, passes in CASES:
            with self.subTest(case):
                result = run(files)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)
                if not passes:
                    self.assertIn(os.path.dirname(next(iter(files))), result.stdout)


if __name__ == "__main__":
    unittest.main()
