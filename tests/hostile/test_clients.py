"""Clients that are not the node's DOS session: a second one while the
first is connected, and one run by another user."""
import os
import socket

import pytest

from hostilelib import END_LINE, pipepath, run_as_nobody, wait_listening
from hostlib import recv_exact, wait_for


def refused(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(5)
    try:
        s.connect(path)
    except OSError:
        return True
    finally:
        s.close()
    return False


def test_second_client_is_refused(host, dos, pipedir):
    h = host()
    first = dos().connect()
    for name in ("ZEMBOUT.01", "ZEMBSIG.01"):
        assert refused(pipepath(pipedir, name)), name
    second = dos()
    with pytest.raises(AssertionError):
        second.connect(timeout=1)
    # the first keeps working both ways, exec requests included
    first.data.sendall(b"door")
    assert recv_exact(h.caller, 4) == b"door"
    h.caller.sendall(b"key")
    assert recv_exact(first.data, 3) == b"key"
    assert first.exec_request("exit", "3") == 3
    first.stop()
    assert h.wait(5) == 0


needroot = pytest.mark.skipif(os.geteuid() != 0, reason="needs root to run a client as nobody")


@needroot
def test_other_user_cannot_reach_the_pipes(host, dos, pipedir):
    """A client fully of another user does not get through the private pipe directory."""
    h = host()
    wait_listening(pipedir, "ZEMBOUT.01")
    assert run_as_nobody(pipepath(pipedir, "ZEMBOUT.01"), fsaccess=False) == \
        "connect PermissionError"
    d = dos().connect()
    d.data.sendall(b"ok")
    assert recv_exact(h.caller, 2) == b"ok"
    d.stop()
    assert h.wait(5) == 0


@needroot
def test_other_user_on_the_socket_is_refused_and_logged(host, dos, pipedir):
    """A client that reaches the socket but runs as another user is cut off
    by the host, which logs it and goes on waiting for its own DOS side."""
    h = host()
    wait_listening(pipedir, "ZEMBOUT.01")
    seen = run_as_nobody(pipepath(pipedir, "ZEMBOUT.01"), fsaccess=True)
    assert seen in ("recv eof", "io ConnectionResetError", "io BrokenPipeError"), seen
    text = b"* Refused client of another user on Pipe \\PIPE\\ZEMBOUT.01 (user 65534, process "
    wait_for(lambda: any(line.startswith(text) for line in h.loglines()), 5, "refusal line")
    assert b"Refused client of another user on Pipe \\PIPE\\ZEMBOUT.01" in h.out()
    d = dos().connect()
    assert d.flagdata == b"" and d.flagnope == b""
    d.data.sendall(b"ok")
    assert recv_exact(h.caller, 2) == b"ok"
    d.stop()
    assert h.wait(5) == 0
    assert h.loglines()[-1].startswith(END_LINE)
