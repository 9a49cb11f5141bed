"""Runs started together against one set take turns on the line: each run's
requests arrive whole and together, none is lost, each run ends as its own
answers say, and each leaves the line quiet before the next begins."""

import unittest

from kanrix_rig import REFUSED, SET_PORT, KanrixCase, finish_all

RUNS = 10
QUIET_MS = 350  # the closing pause of 400 ms, less Wine's slack


def pairs(i):
    """Two requests that name run i; the odd runs' second is out of range and refused."""
    return ["VOLM", f"1{i}", "VOLM", f"{9 if i % 2 else 3}{i}"]


def frame(parameter):
    return b"VOLM" + parameter.encode().ljust(4) + b"\r"


class TenRunsAtOnce(KanrixCase):
    def test_runs_take_turns_on_the_line(self):
        standin = self.start_set()
        runs = [self.start_kanrix(SET_PORT, *pairs(i)) for i in range(RUNS)]
        codes = finish_all(runs, timeout=120)
        self.assertEqual(codes, [3 if i % 2 else 0 for i in range(RUNS)])
        for i, run in enumerate(runs):
            self.assertEqual([b.text for b in run.boxes()], [REFUSED] if i % 2 else [])

        self.assertEqual(standin.events("bad"), [])
        owner = {frame(p): i for i in range(RUNS) for p in pairs(i)[1::2]}
        received = standin.events("rx")
        self.assertTrue(all(e.data in owner for e in received), [e.data for e in received])
        order = [owner[e.data] for e in received][0::2]
        # Every run once, its two requests one after the other.
        self.assertEqual(sorted(order), list(range(RUNS)))
        self.assertEqual([e.data for e in received], [frame(p) for i in order for p in pairs(i)[1::2]])

        answers = standin.events("tx")
        self.assertEqual(len(answers), len(received))
        for turn in range(2, len(received), 2):
            with self.subTest(run=order[turn // 2]):
                self.assertGreaterEqual(received[turn].ms - answers[turn - 1].ms, QUIET_MS)


if __name__ == "__main__":
    unittest.main()
