"""-telnet: the caller's telnet commands never reach the door, FFh survives
both ways, and a real telnet client can use a door."""
import os
import pty
import select
import socket
import subprocess
import time

import pytest

from hostlib import SIG_STOP, built, recv_exact, recv_until, wait_for

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
GREETING = bytes([IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 0, IAC, DO, 0])


def recv_data(dos, n, timeout=10):
    return recv_exact(dos.data, n, timeout)


def test_greeting_comes_before_the_dos_side_connects(start_host):
    host = start_host("-telnet")
    assert recv_exact(host.caller, len(GREETING)) == GREETING


@pytest.mark.parametrize("sends, door_gets, caller_gets", [
    # every byte value, FFh doubled on the wire
    ([bytes(range(255)) + b"\xff\xff"], bytes(range(255)) + b"\xff", b""),
    # a command split across reads, IAC alone at the end of a read
    ([b"ab\xff", b"\xfd", b"\x18cd"], b"abcd", bytes([IAC, WONT, 24])),
    # subnegotiation (terminal type) in pieces, with IAC IAC inside it
    ([b"x\xff\xfa\x18\x00VT", b"1\xff\xff00\xff", b"\xf0y"], b"xy", b""),
    # Return as CR NUL and as CR LF, split after the CR
    ([b"a\r", b"\x00b\r", b"\nc"], b"a\rb\rc", b""),
    # the caller's own agreement to what we offered is not answered
    ([bytes([IAC, DO, 1, IAC, DO, 3, IAC, WILL, 0]) + b"k"], b"k", b""),
])
def test_caller_bytes_reach_the_door_clean(start_host, dos, sends, door_gets, caller_gets):
    host = start_host("-telnet")
    recv_exact(host.caller, len(GREETING))
    d = dos().connect()
    for chunk in sends:
        host.caller.sendall(chunk)
        time.sleep(0.05)
    assert recv_data(d, len(door_gets)) == door_gets
    if caller_gets:
        assert recv_exact(host.caller, len(caller_gets)) == caller_gets
    d.stop()
    assert host.wait(10) == 0


def test_door_output_doubles_ff(start_host, dos):
    host = start_host("-telnet")
    recv_exact(host.caller, len(GREETING))
    d = dos().connect()
    out = bytes(range(256)) * 4
    d.data.sendall(out)
    want = out.replace(b"\xff", b"\xff\xff")
    assert recv_exact(host.caller, len(want)) == want
    d.stop()
    assert host.wait(10) == 0
    assert b"bytes sent:   1024" in host.log()


def test_without_telnet_nothing_changes(start_host, dos):
    host = start_host()
    d = dos().connect()
    host.caller.sendall(bytes([IAC, DO, 1]) + b"\r\x00")
    assert recv_data(d, 5) == bytes([IAC, DO, 1]) + b"\r\x00"
    d.data.sendall(b"\xff")
    assert recv_exact(host.caller, 1) == b"\xff"
    d.stop()
    assert host.wait(10) == 0


def test_real_telnet_client(procs, pipedir, tmp_path, dos):
    """Debian's telnet, in a pty as a person would use it, talks to a door."""
    if not os.path.exists("/usr/bin/telnet"):
        pytest.fail("telnet is not installed (scripts/install-deps.sh test)")
    lst = socket.socket()
    lst.bind(("127.0.0.1", 0))
    lst.listen(1)
    port = lst.getsockname()[1]
    pid, term = pty.fork()
    if pid == 0:
        os.execv("/usr/bin/telnet", ["telnet", "127.0.0.1", str(port)])
    try:
        lst.settimeout(10)
        conn, _ = lst.accept()
        lst.close()
        host = procs.start([built("zembhost"), "01", str(conn.fileno()), "-telnet"],
                           cwd=str(tmp_path), pass_fds=(conn.fileno(),),
                           stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        conn.close()
        d = dos().connect()

        seen = bytearray()

        def screen_has(text):
            while select.select([term], [], [], 0.05)[0]:
                try:
                    seen.extend(os.read(term, 4096))
                except OSError:
                    break
            return text in seen

        d.data.sendall(b"Hello from the door\r\n")
        wait_for(lambda: screen_has(b"Hello from the door"), 10, "door text on the telnet screen")
        # the client has switched to character mode: keys go out as typed
        os.write(term, b"abc\r")
        got = recv_until(d.data, b"\r", timeout=10)
        assert got == b"abc\r", got
        # and nothing is echoed locally: only what the door sends shows
        assert not screen_has(b"abc")
        d.data.sendall(b"echo:abc\r\n")
        wait_for(lambda: screen_has(b"echo:abc"), 10, "door echo on the screen")
        d.send_signal(SIG_STOP)
        assert host.wait(10) == 0
        wait_for(lambda: screen_has(b"Connection closed"), 10, "telnet to see the end")
    finally:
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(term)
