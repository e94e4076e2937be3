"""ZEMBDOOR's command line at its limits: -Y= values of every kind, and a
door command line that fills the 126-character command tail."""
import time

import pytest

from doorhelpers import NODE


@pytest.mark.parametrize("value,rows", [
    ("0", 1),      # fewer than one row: one
    ("abc", 1),    # no number: 0, so one
    ("3x", 3),     # the digits in front
    ("123", 12),   # only two characters are read
    ("-5", 25),    # below one after the sign: the most rows (all of the 25 here)
])
def test_rows_option(doornode, value, rows):
    doornode.start(["-Y=" + value, NODE, "SCRTEST", "SCREEN"])
    dump = doornode.wait_file("SCR0.BIN")
    doornode.wait_screen(dump, rows=rows)
    time.sleep(1)
    doornode.caller.update()
    for r in range(rows, 25):
        assert all(doornode.caller.screen.buffer[r][c].data == " " for c in range(80)), r
    doornode.caller.send(b"q")
    assert doornode.vdm.wait(timeout=30) == 0
    assert doornode.host.wait(timeout=15) == 0


def test_longest_door_command_line(doornode):
    head = ["-Y=25", NODE, "ARGS.BAT"]
    a = "A" * 40
    used = len(" " + " ".join(head)) + 1 + len(a) + 1
    b = "B" * (126 - used)
    with open(doornode.doordir + "/ARGS.BAT", "wb") as f:
        f.write(b"@ECHO OFF\r\nECHO %1 > ARGS.TXT\r\nECHO %2 >> ARGS.TXT\r\n")
    doornode.start(head + [a, b])
    assert doornode.vdm.wait(timeout=60) == 0
    assert doornode.host.wait(timeout=15) == 0
    assert doornode.file("ARGS.TXT").split() == [a.encode(), b.encode()]
