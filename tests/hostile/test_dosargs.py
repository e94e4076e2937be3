"""Command lines of the DOS programs at and past their limits, run in the
DOS session for real: DOS cuts a command tail at 126 characters, DOSBox
holds its whole autoexec in 4096 bytes."""
import os
import subprocess
import time

import pytest

from fossilhelpers import built, recv_until


def words(n):
    """A command tail of n characters (the blank in front included)."""
    text, i = " P", 0
    while len(text) < n:
        text += " %d" % i
        i += 1
    return text[:n]


def zembrun_line(tail):
    """What ZEMBRUN prints for a tail: the program, then each parameter and a blank."""
    w = tail.split()
    return ("ZEMBRUN Executing : " + w[0] + " " + "".join(p + " " for p in w[1:])).encode()


@pytest.mark.parametrize("n", [126, 127, 300, 3000])
def test_long_command_tail_is_cut_by_dos(node, n):
    tail = words(n)
    p = node.procs.start([built("zembvdm"), "--dir", node.doordir, "--", "ZEMBRUN" + tail + " > RUN.TXT"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert p.wait(timeout=60) == 99
    lines = node.read("RUN.TXT").split(b"\r\n")
    assert lines[1] == zembrun_line(tail[:126])
    assert lines[2] == b"ZEMBRUN Error: ZembPort/ZembDoor not loaded"


@pytest.mark.parametrize("n", [4200, 100000])
def test_command_line_dosbox_cannot_hold_is_refused(node, n):
    start = time.time()
    r = subprocess.run([built("zembvdm"), "--dir", node.doordir, "--", "ZEMBRUN" + "x" * n],
                       capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
    assert r.returncode == 125
    assert b"zembvdm: the DOS command line is " in r.stderr and b"too long" in r.stderr
    assert b"terminate called" not in r.stderr
    assert time.time() - start < 10


def test_longest_door_command_line_reaches_the_door(node):
    """ZEMBPORT's tail of 126 characters: the door's command line after /C is whole."""
    head = "ZEMBPORT -RELEASE=9 -NONE 01 ARGS.BAT "
    a = "A" * 40
    b = "B" * (126 - (len(head) - len("ZEMBPORT")) - len(a) - 1)
    line = head + a + " " + b
    assert len(line) - len("ZEMBPORT") == 126
    node.write("ARGS.BAT", "@ECHO OFF\nECHO %1 > ARGS.TXT\nECHO %2 >> ARGS.TXT\n")
    node.start_host()
    node.start_dos(line)
    assert node.vdm.wait(timeout=90) == 0
    assert node.host.wait(timeout=10) == 0
    assert node.read("ARGS.TXT").split() == [a.encode(), b.encode()]


def test_node_id_longer_than_the_pipe_name_field(node):
    """A node id no host can serve (the host takes 9 characters): the pipe
    name is cut to its field and ZEMBPORT times out as without a host."""
    nodeid = "N" * 100
    node.write("RUN.BAT", f"@ECHO OFF\nZEMBPORT {nodeid} X.BAT > OUT.TXT\n")
    start = time.time()
    assert node.start_dos("CALL RUN.BAT").wait(timeout=90) == 3
    assert time.time() - start < 80
    lines = node.read("OUT.TXT").split(b"\r\n")
    wait = b"Waiting for data-pipe \\PIPE\\ZEMBOUT." + b"N" * 81 + b" to be installed."
    assert lines[1].startswith(wait), lines[1]
    assert lines[2] == b"Timeout on Pipe \\PIPE\\ZEMBOUT"


def test_longest_zembrun_request_runs_on_the_host(node):
    """ZEMBRUN's tail of 126 characters, %P and %K in it, served by the host."""
    out = os.path.join(node.root, "args.txt")
    prog = os.path.join(node.root, "p.sh")
    with open(prog, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > {out}\nexit 42\n')
    os.chmod(prog, 0o755)
    params = []
    while len(" " + prog + "".join(" " + p for p in params)) < 126 - 6:
        params.append("%P%K")
    tail = " " + prog + "".join(" " + p for p in params)
    tail += " " + "x" * (126 - len(tail) - 1)
    assert len(tail) == 126
    # the batch line holds the ZEMBRUN line and a redirection; percent signs doubled
    node.write("DOOR.BAT", "@ECHO OFF\nZEMBRUN" + tail.replace("%", "%%") + "\nIF ERRORLEVEL 42 ECHO OK> RESULT.TXT\n")
    node.start_host(node="07")
    node.start_dos("ZEMBPORT 07 DOOR.BAT")
    assert node.vdm.wait(timeout=90) == 0
    assert node.host.wait(timeout=10) == 0
    assert node.read("RESULT.TXT").strip() == b"OK"
    with open(out) as f:
        got = f.read().split()
    assert len(got) == len(params) + 1
    assert all(len(g) == 4 and g.endswith("07") and g[:2].isdigit() for g in got[:-1])
    assert got[-1] == "x" * (126 - len(" " + prog + "".join(" " + p for p in params)) - 1)


@pytest.mark.parametrize("value,base", [
    ("0", 0), ("abc", 0),
    ("99999", 34463),  # wraps at 16 bits: a long time base, yet the run ends cleanly
])
def test_release_values_in_a_working_session(node, value, base):
    """Whatever -RELEASE= holds, the session runs: the value is read as
    documented (five characters, 16 bits) and the door's bytes arrive."""
    node.write("RUN.BAT", f"@ECHO OFF\nZEMBPORT -RELEASE={value} -DYNAMIC 01 FOSSDOOR SAY hello > PORT.TXT\n")
    node.start_host()
    node.start_dos("CALL RUN.BAT")
    recv_until(node.caller, b"hello", 60)
    assert node.vdm.wait(timeout=60) == 0
    assert node.host.wait(timeout=10) == 0
    assert node.read("PORT.TXT").split(b"\r\n")[0] == b"ReleaseBase=%dms" % base
