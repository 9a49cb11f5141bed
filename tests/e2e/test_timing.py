"""Order and pauses of the program's calls, read from Wine's relay timeline:
the lock around the port, a purge before every request, the pause between
pairs, the quiet closing under the lock, and the boxes shown under it. The
bounds are generous: Wine's timers are not exact."""

import unittest

from kanrix_rig import ABSENT_PORT, SET_PORT, KanrixCase

ALL_BUFFERS = 15  # PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR
INFINITE = 0xFFFFFFFF


def first(calls, name):
    return next(c for c in calls if c.name == name)


class ThreePairs(KanrixCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        standin = cls.session.start_set()
        run = cls.session.run(SET_PORT, "POWR", "1", "VOLM", "20", "IAVD", "1")
        cls.code = run.wait()
        standin.stop()
        cls.requests = standin.requests()
        cls.calls = run.timeline()
        cls.lock = first(cls.calls, "CreateMutexA").retval
        cls.port = first(cls.calls, "CreateFileA").retval
        cls.writes = [i for i, c in enumerate(cls.calls) if c.name == "WriteFile"]

    def test_the_run_sent_the_three_pairs(self):
        self.assertEqual(self.code, 0)
        self.assertEqual(self.requests, [b"POWR1   \r", b"VOLM20  \r", b"IAVD1   \r"])
        self.assertEqual(len(self.writes), 3)

    def test_the_lock_is_taken_before_the_port_opens(self):
        names = [c.name for c in self.calls]
        creating, waiting, opening = (names.index(n) for n in ("CreateMutexA", "WaitForSingleObject", "CreateFileA"))
        self.assertLess(creating, waiting)
        self.assertLess(waiting, opening)
        self.assertEqual(self.calls[creating].string(2), (b"Kanrix", False))
        self.assertEqual([self.calls[waiting].number(i) for i in (0, 1)], [self.lock, INFINITE])
        self.assertEqual(self.calls[opening].string(0), (b"\\\\.\\COM1", False))

    def test_the_port_is_set_up_before_the_first_request(self):
        opening = [c.name for c in self.calls].index("CreateFileA")
        setup = self.calls[opening + 1:self.writes[0] - 1]
        self.assertEqual([(c.name, c.number(0), c.retval) for c in setup],
                         [(n, self.port, 1) for n in ("GetCommState", "SetCommState", "SetCommTimeouts")])

    def test_every_request_comes_after_a_purge_and_is_flushed(self):
        for w in self.writes:
            with self.subTest(write=w):
                around = self.calls[w - 1:w + 3]
                self.assertEqual([(c.name, c.number(0)) for c in around],
                                 [("PurgeComm", self.port), ("WriteFile", self.port),
                                  ("FlushFileBuffers", self.port), ("ClearCommError", self.port)])
                self.assertEqual(around[0].number(1), ALL_BUFFERS)

    def test_pairs_are_about_200_ms_apart_and_the_first_waits_for_nothing(self):
        purges = [self.calls[w - 1] for w in self.writes]
        setup_done = self.calls[self.writes[0] - 2]
        self.assertEqual(setup_done.name, "SetCommTimeouts")
        self.assertLess(purges[0].start - setup_done.end, 150)
        for w, purge in zip(self.writes[1:], purges[1:]):
            with self.subTest(write=w):
                # The last call of the exchange before: what came before its pause.
                before = [c for c in self.calls[:w - 1] if c.name != "Sleep"][-1]
                self.assertEqual(before.name, "ReadFile")
                self.assertGreaterEqual(purge.start - before.end, 150)
                self.assertLessEqual(purge.start - before.end, 600)

    def test_the_port_is_purged_closed_and_quiet_before_the_lock_goes(self):
        last_purge = max(i for i, c in enumerate(self.calls) if c.name == "PurgeComm")
        self.assertGreater(last_purge, self.writes[-1])
        closing = [c for c in self.calls[last_purge:] if c.name != "Sleep"][:4]
        self.assertEqual([(c.name, c.number(0)) for c in closing],
                         [("PurgeComm", self.port), ("CloseHandle", self.port), ("ReleaseMutex", self.lock),
                          ("CloseHandle", self.lock)])
        self.assertEqual(closing[0].number(1), ALL_BUFFERS)
        self.assertGreaterEqual(closing[2].start - closing[1].end, 350)
        self.assertLessEqual(closing[2].start - closing[1].end, 1500)


class BoxesUnderTheLock(KanrixCase):
    # A run that shows a box, and whether its port is open meanwhile.
    CASES = [
        (["--answer", "XXXX=ERR\\r"], [SET_PORT, "XXXX", "1"], True),  # a refusal
        ([], [SET_PORT, "VOLM", "?"], True),                           # a data box
        ([], [ABSENT_PORT, "POWR", "1"], False),                       # no port
    ]

    def test_the_box_is_shown_while_the_lock_is_held(self):
        for options, args, port_open in self.CASES:
            with self.subTest(args=args):
                self.start_set(*options)
                run = self.start_kanrix(*args)
                run.finish()
                calls = run.timeline()
                port = first(calls, "CreateFileA").retval if port_open else None
                # In the order of the calls: held, box, then given up.
                order = [c.name for c in calls
                         if c.name in ("WaitForSingleObject", "MessageBoxA", "ReleaseMutex")
                         or c.name == "CloseHandle" and c.number(0) == port]
                self.assertEqual(order, ["WaitForSingleObject", "MessageBoxA", *(["CloseHandle"] if port_open else []),
                                         "ReleaseMutex"])


if __name__ == "__main__":
    unittest.main()
