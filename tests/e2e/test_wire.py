"""What goes on the serial line: the nine-byte request for each pair as the
set receives it, nothing for a malformed pair, and the line settings."""

import unittest

from kanrix_rig import SET_PORT, KanrixCase

# Arguments of one pair, and the request the set must receive for them.
FRAMES = [
    (["ab", "x"], b"AB  x   \r"),          # short fields are blank-padded
    (["abcd", "wxyz"], b"ABCDwxyz\r"),     # four and four: no blank
    (["VOLM", "-"], b"VOLM    \r"),        # "-" stands for no parameter
    (["VOLM", ""], b"VOLM    \r"),         # so does an empty argument
    (["VOLM"], b"VOLM    \r"),             # and a command with none after it
    (["iaVd", "aB"], b"IAVDaB  \r"),       # the command upper-cased, the parameter as typed
    (["", "1"], b"    1   \r"),            # an empty command is still sent
    # Shift_JIS: the second byte of ヂ is an 'a' that stays as it is, and
    # fullwidth letters are upper-cased like any other.
    (["ヂ", "ヂ"], "ヂ  ヂ  \r".encode("cp932")),
    (["ａｂ", "a"], "ＡＢa   \r".encode("cp932")),
]

MALFORMED = [["VOLUME", "20"], ["VOLM", "12345"]]


class Requests(KanrixCase):
    def test_each_pair_is_framed_to_nine_bytes(self):
        # The set acknowledges the made-up commands too, so that no refusal
        # stands in the way; the empty command it refuses.
        standin = self.start_set("--answer", "AB=OK\\r", "--answer", "ABCD=OK\\r", "--answer", "IAVD=OK\\r",
                                 "--answer", "VOLM=OK\\r")
        for pair, frame in FRAMES:
            with self.subTest(pair=pair):
                before = len(standin.requests())
                self.start_kanrix(SET_PORT, *pair).finish()
                self.assertEqual(standin.requests()[before:], [frame])

    def test_a_malformed_pair_puts_nothing_on_the_line(self):
        standin = self.start_set()
        for pair in MALFORMED:
            with self.subTest(pair=pair):
                run = self.start_kanrix(SET_PORT, *pair)
                self.assertEqual(run.finish(), 3)
                self.assertEqual([c.name for c in run.timeline() if c.name == "WriteFile"], [])
        self.assertEqual(standin.requests(), [])


class LineSettings(KanrixCase):
    def test_the_line_is_9600_8n1_without_flow_control_whatever_it_was(self):
        standin = self.start_set("--line", "2400,7E2,ixon,ixoff,crtscts")
        self.assertEqual(self.start_kanrix(SET_PORT, "POWR", "1").wait(), 0)
        self.assertEqual([e.text for e in standin.events("line")], ["9600 8N1 ixon=0 ixoff=0 crtscts=0"])


if __name__ == "__main__":
    unittest.main()
