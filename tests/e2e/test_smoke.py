"""A first look at the program under Wine: one pair acknowledged, one
refused, and the usage text."""

import unittest

from kanrix_rig import CAPTION, INFORMATION, REFUSED, SET_PORT, WARNING, KanrixCase


class Smoke(KanrixCase):
    def test_an_acknowledged_pair_goes_on_the_line_and_ends_with_0(self):
        standin = self.start_set()
        run = self.start_kanrix(SET_PORT, "POWR", "1")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(standin.requests(), [b"POWR1   \r"])
        self.assertEqual(run.boxes(), [])

    def test_a_refusal_is_shown_and_ends_with_3(self):
        standin = self.start_set()
        run = self.start_kanrix(SET_PORT, "XXXX", "1")
        box = run.wait_box()
        self.assertBox(box, REFUSED, WARNING)
        run.press_ok(box)
        self.assertEqual(run.wait(), 3)
        self.assertEqual(standin.requests(), [b"XXXX1   \r"])

    def test_without_arguments_the_usage_is_shown_and_ends_with_0(self):
        run = self.start_kanrix()
        box = run.wait_box()
        self.assertEqual((box.caption, hex(box.style)), (CAPTION, hex(INFORMATION)))
        self.assertTrue(box.text.startswith("使用方法:\n"), box.text)
        run.press_ok(box)
        self.assertEqual(run.wait(), 0)


if __name__ == "__main__":
    unittest.main()
