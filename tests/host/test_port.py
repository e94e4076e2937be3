"""Port control over a tty and the local console, and the pipe budgets."""
import os
import subprocess
import termios
import threading
import time

import pytest

from hostlib import (LEAD_END, LEAD_EVENT, LEAD_START, SIG_STOP, DosSide, recv_exact,
                     recv_for, wait_for)


def pty_read(fd, n, timeout=5):
    buf = b""
    deadline = time.time() + timeout
    import select
    while len(buf) < n and time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                buf += os.read(fd, n - len(buf))
            except OSError:
                break
    return buf


def test_tty_port_settings_restored_around_exec_and_at_end(start_host, dos, tmp_path):
    prog = tmp_path / "prog"
    prog.write_text("#!/bin/sh\nsleep 1.5\nexit 0\n")
    prog.chmod(0o755)
    host = start_host(com="pty")
    # tcgetattr on the master reads the line settings the host's end has
    d = dos().connect()
    relaying = termios.tcgetattr(host.caller)
    os.write(host.caller, bytes(range(256)))
    assert recv_exact(d.data, 256) == bytes(range(256))
    d.data.sendall(b"to caller")
    assert pty_read(host.caller, 9) == b"to caller"
    box = {}
    t = threading.Thread(target=lambda: box.setdefault("r", d.exec_request(str(prog), "")))
    t.start()
    wait_for(lambda: b"Suspending threads" in host.out(), 5, "exec started")
    during = termios.tcgetattr(host.caller)
    t.join(10)
    assert box["r"] == 0
    assert termios.tcgetattr(host.caller) == relaying
    d.send_signal(SIG_STOP)
    assert host.wait(5) == 0
    after = termios.tcgetattr(host.caller)
    assert during == after
    assert during[6][termios.VMIN] == 1 and during[6][termios.VTIME] == 0


def test_tty_hangup_is_carrier_loss(start_host, dos):
    host = start_host(com="pty")
    d = dos().connect()
    os.close(host.caller)
    assert host.wait(4) == 0
    texts = host.loglines()
    # the line is gone, so giving back its settings may fail and be reported
    assert b"* Carrier lost" in texts[-3:]
    assert texts[-1].startswith(LEAD_END)


def test_local_mode_keyboard_and_screen(start_host, dos):
    import pty
    import tty
    master, slave = pty.openpty()
    tty.setraw(slave)  # no echo of keys typed before the host takes the keyboard
    try:
        host = start_host(com="none", stdin=slave)
        d = dos().connect()
        assert b"Comhandle : 0 " in host.out()
        os.write(master, b"a")
        assert recv_exact(d.data, 1) == b"a"
        os.write(master, b"\x1bOP")  # F1
        assert recv_exact(d.data, 2) == b"\x00\x3b"
        os.write(master, b"\x1b[A")  # cursor up
        assert recv_exact(d.data, 2) == b"\x00\x48"
        d.data.sendall(b"door screen")
        assert pty_read(master, 11) == b"door screen"
        d.send_signal(SIG_STOP)
        assert host.wait(5) == 0
        assert host.loglines()[-1] == LEAD_END + (
            b"Zembhost ended, bytes sent:     11, bytes received:      5")
    finally:
        os.close(master)
        os.close(slave)


def test_pipe_time_outs(start_host, pipedir, tmp_path):
    """Nobody opens the data pipe: after the 40-second budget the run ends
    without creating the signal pipe, with zero counts and exit code 0.  A
    second host, whose pipe directory cannot be used, runs out of its budget
    for creating the pipe in the same 40 seconds."""
    opendir = tmp_path / "open"
    opendir.mkdir()
    opendir.chmod(0o755)  # others may enter: refused as a pipe directory
    other = start_host(node="02", env={"ZEMB_PIPEDIR": str(opendir)})
    # a third whose DOS side opens the data pipe only
    half = start_host(node="03")
    halfdos = DosSide(pipedir, "03")
    halfdos.data = halfdos._connect("ZEMBOUT.03", 10)
    host = start_host(com="pty")
    before = termios.tcgetattr(host.caller)
    before[6][termios.VMIN], before[6][termios.VTIME] = 1, 0
    time.sleep(1)
    names = os.listdir(pipedir)
    assert "ZEMBOUT.01" in names and "ZEMBSIG.01" not in names
    assert host.wait(50) == 0
    assert host.loglines() == [
        LEAD_START + b"Zembhost Start, Com-Handle=" + host.proc.args[2].encode(),
        b"* Timeout-Error connecting Pipe \\PIPE\\ZEMBOUT.01",
        LEAD_END + b"Zembhost ended, bytes sent:      0, bytes received:      0",
    ]
    assert b"Timeout-Error connecting Pipe \\PIPE\\ZEMBOUT.01\n" in host.out()
    assert termios.tcgetattr(host.caller) == before
    assert other.wait(10) == 0
    assert other.loglines()[1:] == [
        b"* Timeout-Error creating Pipe \\PIPE\\ZEMBOUT.02",
        LEAD_END + b"Zembhost ended, bytes sent:      0, bytes received:      0",
    ]
    assert b"Timeout-Error creating Pipe \\PIPE\\ZEMBOUT.02\n" in other.out()
    assert os.listdir(opendir) == []
    assert half.wait(10) == 0
    assert half.loglines()[1:] == [
        LEAD_EVENT + b" Pipe \\PIPE\\ZEMBOUT.03 connected",
        b"* Timeout-Error connecting Pipe \\PIPE\\ZEMBSIG.03",
        LEAD_END + b"Zembhost ended, bytes sent:      0, bytes received:      0",
    ]
    # the flag paths were never sent: the data pipe just ends
    assert recv_for(halfdos.data, 1) == b""
    halfdos.close()


REFUSE = r"""
import ctypes, os, socket, sys
libc = ctypes.CDLL(None, use_errno=True)
libc.prctl(28, 4)          # keep capabilities across the change of user
os.seteuid(65534)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
print(len(s.recv(10)))
"""


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to act as another user")
def test_client_of_another_user_is_refused_and_logged(start_host, dos, pipedir):
    host = start_host()
    path = os.path.join(pipedir, "ZEMBOUT.01")
    wait_for(lambda: os.path.exists(path), 5, "data pipe")
    r = subprocess.run(["/usr/bin/python3", "-c", REFUSE, path], capture_output=True, timeout=10)
    assert r.stdout == b"0\n", r.stderr  # closed without a byte
    wait_for(lambda: any(t.startswith(b"* Refused client of another user on Pipe \\PIPE\\ZEMBOUT.01")
                         for t in host.loglines()), 5, "refusal logged")
    d = dos().connect()
    d.send_signal(SIG_STOP)
    assert host.wait(5) == 0
