"""When things go wrong around a run: a run that dies holding the lock, a box
left open, a set that hangs up or goes away, a set that floods the line. The
program must end each time, with the right box, and never hang."""

import time
import unittest

from kanrix_rig import (ANSWER_CAPTION, FOREGROUND, SEND_FAILED, SET_PORT, STATUS_FAILED, WARNING, KanrixCase,
                        now_ms, wait_for)

WAIT_ABANDONED = 0x80


class TheLock(KanrixCase):
    def test_a_run_killed_holding_the_lock_does_not_block_the_run_waiting_for_it(self):
        standin = self.start_set()
        holder = self.start_kanrix(SET_PORT, "VOLM", "?")
        holder.wait_box()  # its data box is open: it holds the lock
        run = self.start_kanrix(SET_PORT, "POWR", "1")
        wait_for(lambda: [c for c in run.timeline() if c.name == "WaitForSingleObject"], 15,
                 "the second run to wait for the lock")
        holder.kill()
        self.assertEqual(run.wait(), 0)
        self.assertEqual(standin.requests(), [b"VOLM?   \r", b"POWR1   \r"])
        # The lock it got was the dead run's, left abandoned.
        waits = [c.retval for c in run.timeline() if c.name == "WaitForSingleObject"]
        self.assertEqual(waits, [WAIT_ABANDONED])

    def test_an_open_box_holds_every_other_run_until_it_is_closed(self):
        standin = self.start_set()
        holder = self.start_kanrix(SET_PORT, "VOLM", "?")
        box = holder.wait_box()
        others = [self.start_kanrix(SET_PORT, "POWR", "1"), self.start_kanrix(SET_PORT, "IAVD", "2")]
        time.sleep(3)  # long enough for them to start and reach the lock
        self.assertEqual(standin.requests(), [b"VOLM?   \r"])
        self.assertEqual([run.poll() for run in others], [None, None])
        closed = now_ms()
        holder.press_ok(box)
        self.assertEqual([holder.wait()] + [run.wait() for run in others], [0, 0, 0])
        later = standin.events("rx")[1:]
        self.assertEqual(sorted(e.data for e in later), [b"IAVD2   \r", b"POWR1   \r"])
        # Not before the holder's closing pause of 400 ms.
        self.assertGreaterEqual(min(e.ms for e in later) - closed, 350)


class TheSet(KanrixCase):
    def test_a_hang_up_in_the_middle_of_an_exchange_ends_the_run_with_3(self):
        standin = self.start_set("--hangup", "VOLM")
        run = self.start_kanrix(SET_PORT, "POWR", "1", "VOLM", "20", "IAVD", "1")
        box = run.wait_box()
        seen = now_ms()
        self.assertBox(box, STATUS_FAILED, WARNING)
        # Within the wait for an answer, 2,750 ms, and Wine's slack.
        self.assertLess(seen - standin.events("hangup")[0].ms, 4000)
        run.press_ok(box)
        self.assertEqual(run.wait(), 3)
        self.assertEqual(standin.requests(), [b"POWR1   \r", b"VOLM20  \r"])

    def test_a_set_gone_while_a_box_is_open_fails_the_next_request(self):
        standin = self.start_set()
        run = self.start_kanrix(SET_PORT, "VOLM", "?", "POWR", "1")
        box = run.wait_box()
        standin.stop()
        run.press_ok(box)
        failure = run.wait_box()
        self.assertBox(failure, SEND_FAILED, WARNING)
        run.press_ok(failure)
        self.assertEqual(run.wait(), 3)

    def test_a_flood_is_shown_as_far_as_it_was_read_and_the_run_goes_on(self):
        standin = self.start_set("--flood", "VOLM=5000")
        run = self.start_kanrix(SET_PORT, "VOLM", "?", "POWR", "1")
        box = run.wait_box()
        self.assertEqual((box.caption, hex(box.style)), (ANSWER_CAPTION, hex(FOREGROUND)))
        # The bytes counted at the first poll are read and shown: digits, no more
        # than the set sent; the trace shows only the start of them.
        size = next(c for c in run.timeline() if c.name == "ReadFile").number(2)
        self.assertTrue(0 < size <= 5001, size)
        self.assertEqual(box.text, ("0123456789" * 500)[:len(box.text)])
        self.assertLessEqual(len(box.raw), size)
        run.press_ok(box)
        # What was left of the flood went with the next purge.
        self.assertEqual(run.wait(), 0)
        self.assertEqual(standin.requests(), [b"VOLM?   \r", b"POWR1   \r"])

    # A port held by another program cannot be made here: Wine lets two
    # processes open one COM port with no sharing. The unit tests show that
    # such a port gives the connection box and exit 2.


if __name__ == "__main__":
    unittest.main()
