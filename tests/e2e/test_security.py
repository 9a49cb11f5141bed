"""The program opens nothing but a COM device for its port argument, and runs
with the rights of whoever starts it."""

import unittest
import xml.etree.ElementTree as ET

from kanrix_rig import CAPTION, NOT_CONNECTED, WARNING, KanrixCase, wait_for
from pe_image import PeImage
from test_resources import RT_MANIFEST

# Port arguments that would lead out of the COM device namespace.
ESCAPES = [
    "COM1\\..\\..\\windows\\win.ini",
    "COM1/../../windows/win.ini",
    "\\\\.\\COM1/../x",
    "\\\\.\\COM1\\..\\..\\windows\\win.ini",
    "C:\\x",
    "\\\\?\\C:\\x",
    "\\\\.\\C:",
    "\\\\.\\PhysicalDrive0",
]


class PortNames(KanrixCase):
    def test_a_name_that_leads_elsewhere_opens_nothing(self):
        for name in ESCAPES:
            with self.subTest(name=name):
                run = self.start_kanrix(name, "POWR", "1")
                box = run.wait_box()
                self.assertBox(box, NOT_CONNECTED, WARNING)
                run.press_ok(box)
                self.assertEqual(run.wait(), 2)
                self.assertEqual([c.string(0) for c in run.timeline() if c.name == "CreateFileA"], [])


class Elevation(KanrixCase):
    def test_the_manifest_asks_for_the_rights_of_the_invoker(self):
        manifests = [data for (kind, *_), data in PeImage(self.session.exe).resources().items()
                     if kind == RT_MANIFEST]
        self.assertEqual(len(manifests), 1)
        level = ET.fromstring(manifests[0]).find(".//{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))

    def test_its_own_box_is_the_only_window_it_shows(self):
        # Wine has no consent prompt to show; what would stand in its way here
        # is any window beside the program's box.
        run = self.start_kanrix()
        box = run.wait_box()
        wait_for(lambda: self.session.windows(CAPTION, run.process.pid), 15, "the box on the screen")
        windows = self.session.xdotool("search", "--onlyvisible", "--pid", run.process.pid)
        self.assertEqual([self.session.xdotool("getwindowname", w) for w in windows], [[CAPTION]])
        run.press_ok(box)
        self.assertEqual(run.wait(), 0)


if __name__ == "__main__":
    unittest.main()
