"""Every way a run ends: the box it shows (text, caption, style) and its exit
code, from the argument errors to the set's answers."""

import unittest

from kanrix_rig import (ABSENT_PORT, ANSWER_CAPTION, BROKEN_PORT, CAPTION, COMMAND_TOO_LONG, FOREGROUND,
                        GET_SETTINGS_FAILED, INFORMATION, NOT_CONNECTED, PARAMETER_TOO_LONG, REFUSED,
                        SET_PORT, TOO_FEW_ARGUMENTS, WARNING, KanrixCase, now_ms)
from pe_image import PeImage
from test_resources import JAPANESE, RT_STRING, string_block

INVALID_HANDLE = 0xFFFFFFFF


def sequence(run):
    """The lock, the port's opening and the boxes, in the order of the calls."""
    names = ("CreateMutexA", "WaitForSingleObject", "CreateFileA", "MessageBoxA", "ReleaseMutex")
    return [c.name for c in run.timeline() if c.name in names]


def seen(boxes):
    return [(b.text, hex(b.style), b.caption) for b in boxes]


REFUSAL = (REFUSED, hex(WARNING), CAPTION)


def data(text):
    return (text, hex(FOREGROUND), ANSWER_CAPTION)


class ArgumentErrors(KanrixCase):
    def test_without_arguments_the_usage_text_is_shown_and_nothing_is_locked(self):
        run = self.start_kanrix()
        box = run.wait_box()
        run.press_ok(box)
        self.assertEqual(run.wait(), 0)
        self.assertEqual((box.caption, hex(box.style), box.owner), (CAPTION, hex(INFORMATION), 0))
        # The trace shows only the start of a text this long.
        block = PeImage(self.session.exe).resources()[(RT_STRING, 9, JAPANESE)]
        usage = string_block(block)[1].encode("cp932")
        self.assertGreater(len(box.raw), len("使用方法:\n".encode("cp932")))
        self.assertEqual(box.raw, usage[:len(box.raw)] if box.cut else usage)
        self.assertEqual(sequence(run), ["MessageBoxA"])

    def test_a_port_alone_is_too_few_arguments(self):
        run = self.start_kanrix(SET_PORT)
        box = run.wait_box()
        self.assertBox(box, TOO_FEW_ARGUMENTS, WARNING)
        run.press_ok(box)
        self.assertEqual(run.wait(), 1)
        self.assertEqual(sequence(run), ["MessageBoxA"])


class PortsThatDoNotOpen(KanrixCase):
    # A port name, and whether the program tries to open it.
    NAMES = [
        (ABSENT_PORT, True),           # no such port
        ("COM", True),
        ("COM" + "9" * 252, True),     # 255 bytes: the longest name that fits the device path
        ("COM" + "9" * 253, False),    # 256 bytes: too long
        ("LPT1", False),               # no COM port name
    ]

    def test_the_lock_is_taken_and_released_around_the_box(self):
        for name, tried in self.NAMES:
            with self.subTest(name=name[:12]):
                run = self.start_kanrix(name, "POWR", "1")
                box = run.wait_box()
                self.assertBox(box, NOT_CONNECTED, WARNING)
                run.press_ok(box)
                self.assertEqual(run.wait(), 2)
                opening = ["CreateFileA"] if tried else []
                self.assertEqual(sequence(run), ["CreateMutexA", "WaitForSingleObject", *opening, "MessageBoxA",
                                                 "ReleaseMutex"])
                opened = [c.retval for c in run.timeline() if c.name == "CreateFileA"]
                self.assertEqual(opened, [INVALID_HANDLE] if tried else [])


class Failures(KanrixCase):
    # Arguments, and the text of the box that ends the run with exit code 3.
    CASES = [
        ([SET_PORT, "XXXX", "1"], REFUSED),
        ([SET_PORT, "VOLUME", "20"], COMMAND_TOO_LONG + "VOLUME"),
        ([SET_PORT, "VOLM", "12345"], PARAMETER_TOO_LONG + "12345"),
        ([BROKEN_PORT, "POWR", "1"], GET_SETTINGS_FAILED),
    ]
    # The set hanging up and going away: test_faults.

    def test_each_failure_shows_its_text(self):
        self.start_set()
        for args, text in self.CASES:
            with self.subTest(args=args):
                run = self.start_kanrix(*args)
                box = run.wait_box()
                self.assertBox(box, text, WARNING)
                run.press_ok(box)
                self.assertEqual(run.wait(), 3)

    # Exit 4 needs a failure that is no std::exception, which nothing from
    # outside can provoke in the real program: the unit tests show it.


class Answers(KanrixCase):
    # The set's answer to POWR 1 (as --answer takes it), the exit code, the boxes.
    CASES = [
        ("OK\\r", 0, []),
        ("ok\\r", 0, []),
        ("ERROR\\r", 0, []),                      # holds an O: acknowledged
        ("err\\r", 3, [REFUSAL]),
        ("R\\r", 3, [REFUSAL]),
        ("20\\r", 0, [data("20\r")]),
        ("\\x00OK\\r", 0, [data("")]),             # a zero first byte ends the text at once
        ("\\x83\\x4f\\r", 0, [data("グ\r")]),     # its second byte is an O, but no letter
    ]

    def test_each_answer_is_judged(self):
        for answer, code, boxes in self.CASES:
            with self.subTest(answer=answer):
                self.start_set("--answer", "POWR=" + answer)
                run = self.start_kanrix(SET_PORT, "POWR", "1")
                self.assertEqual(run.finish(), code)
                self.assertEqual(seen(run.boxes()), boxes)

    def test_after_a_data_box_the_run_goes_on_with_the_next_pair(self):
        standin = self.start_set()
        run = self.start_kanrix(SET_PORT, "VOLM", "?", "POWR", "1")
        box = run.wait_box()
        self.assertBox(box, "20\r", FOREGROUND, ANSWER_CAPTION)
        self.assertEqual(standin.requests(), [b"VOLM?   \r"])
        closing = now_ms()
        run.press_ok(box)
        self.assertEqual(run.wait(), 0)
        second = standin.events("rx")[1:]
        self.assertEqual([e.data for e in second], [b"POWR1   \r"])
        self.assertGreaterEqual(second[0].ms, closing)

    def test_no_answer_is_success_after_the_whole_wait(self):
        standin = self.start_set("--silent", "POWR")
        run = self.start_kanrix(SET_PORT, "POWR", "1")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(run.boxes(), [])
        self.assertEqual(standin.requests(), [b"POWR1   \r"])
        # From the request to the port's closing purge: the polling schedule,
        # 2,750 ms, with room for Wine's timers.
        calls = run.timeline()
        written = next(c for c in calls if c.name == "WriteFile")
        closing = [c for c in calls if c.name == "PurgeComm"][-1]
        self.assertGreaterEqual(closing.start - written.end, 2700)
        self.assertLessEqual(closing.start - written.end, 6000)


if __name__ == "__main__":
    unittest.main()
