"""A hostile DOS side on the signal pipe: cut-off counted strings, the
longest exec request, a flood of inactivity signals."""
import os
import re
import time

import pytest

from hostilelib import BROKEN, END_LINE, counted, wait_for
from hostlib import LEAD_EVENT, SIG_EXEC, SIG_INACTIVE, SIG_STOP, recv_exact


def comhandle(host):
    m = re.search(rb"Comhandle : (\d+)", wait_for(host.out, 5, "start line"))
    return int(m.group(1))


@pytest.mark.parametrize("cut", [
    bytes([SIG_EXEC]),                                   # signal byte only
    bytes([SIG_EXEC, 40]),                               # a length byte, then nothing
    bytes([SIG_EXEC, 40]) + b"echo run",                 # program cut short
    bytes([SIG_EXEC, 255]) + b"x" * 254,                 # one byte short of 255
    bytes([SIG_EXEC]) + counted(b"touch RAN"),           # no parameter string
    bytes([SIG_EXEC]) + counted(b"touch RAN") + b"\x05ab",  # parameters cut short
], ids=["signal", "length", "prog", "prog254", "noparam", "param"])
def test_request_cut_short_is_never_run(host, dos, cut):
    h = host()
    d = dos().connect()
    d.signal.sendall(cut)
    d.signal.close()
    assert h.wait(6) == 0
    lines = h.loglines()
    assert BROKEN in lines
    assert lines[-1].startswith(END_LINE)
    assert not any(b" Exec " in line for line in lines)
    assert not os.path.exists(os.path.join(h.workdir, "RAN"))
    assert b"Signal Pipe broken Zembport aborted ?\n" in h.out()


def test_longest_exec_request(host, dos):
    """255 + 255 bytes, placeholders throughout: joined to 511 characters."""
    h = host()
    with open(os.path.join(h.workdir, "rec.sh"), "w") as f:
        f.write('printf "%s\\n" "$@" > args.txt\nexit 7\n')
    os.chmod(os.path.join(h.workdir, "rec.sh"), 0o755)
    prog = "./" * 124 + "/rec.sh"
    params = "%P%k " * 51
    assert len(prog) == 255 and len(params) == 255
    d = dos().connect()
    assert d.exec_request(prog, params) == 7
    p = "%02d" % (comhandle(h) % 100)
    with open(os.path.join(h.workdir, "args.txt")) as f:
        assert f.read().split() == [p + "01"] * 51
    line = (prog + " " + params.replace("%P", p).replace("%k", "01")).encode()
    assert len(line) == 511
    assert LEAD_EVENT + b" Exec " + line in h.loglines()
    # the link still works after it
    d.data.sendall(b"after")
    assert recv_exact(h.caller, 5) == b"after"
    d.stop()
    assert h.wait(5) == 0


FLOOD = 5000


def test_inactivity_flood_without_limit(host, dos):
    h = host()
    d = dos().connect()
    d.send_signal(bytes([SIG_INACTIVE] * FLOOD))
    # the relay keeps going both ways while the watcher works through them
    d.data.sendall(b"door")
    assert recv_exact(h.caller, 4) == b"door"
    h.caller.sendall(b"key")
    assert recv_exact(d.data, 3) == b"key"
    inactive = LEAD_EVENT + b"?Door inactive for 10 seconds"
    wait_for(lambda: h.log().count(inactive) == FLOOD, 60, "every inactivity line")
    assert h.proc.poll() is None
    d.send_signal(SIG_STOP)
    assert h.wait(5) == 0
    assert h.loglines()[-1].startswith(END_LINE)


def test_inactivity_flood_with_limit_ends(host, dos):
    h = host("-abortinactive=3")
    d = dos().connect()
    start = time.time()
    d.send_signal(bytes([SIG_INACTIVE] * FLOOD))
    assert h.wait(5) == 0
    assert time.time() - start < 5
    lines = h.loglines()
    assert b"* inactivity counter elapsed -> aborting door" in lines
    assert lines[-1].startswith(END_LINE)


def test_unknown_signal_bytes_are_ignored(host, dos):
    h = host("-abortinactive=1")
    d = dos().connect()
    d.send_signal(bytes(range(4, 256)))
    d.data.sendall(b"still")
    assert recv_exact(h.caller, 5) == b"still"
    time.sleep(0.5)
    assert h.proc.poll() is None
    d.send_signal(SIG_STOP)
    assert h.wait(5) == 0
    assert not any(b"inactiv" in line for line in h.loglines())


def test_dos_side_gone_before_the_exec_reply(host, dos):
    """The whole request arrives, then the DOS side closes both pipes: the
    program runs once, the lost reply does not kill the host, and the
    broken pipe ends the run."""
    h = host()
    d = dos().connect()
    d.signal.sendall(bytes([SIG_EXEC]) + counted(b"sleep 1; echo ran >> RAN") + counted(b""))
    d.signal.close()
    d.data.close()
    assert h.wait(10) == 0
    with open(os.path.join(h.workdir, "RAN")) as f:
        assert f.read() == "ran\n"
    lines = h.loglines()
    assert LEAD_EVENT + b" Return from Exec " in lines
    assert lines[-1].startswith(END_LINE)
    assert not any(b"killed" in line.lower() for line in lines)
