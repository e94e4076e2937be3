"""The abort key typed twice and the dialogue that follows it."""
import time

import pytest

from hostlib import SIG_STOP, recv_exact, recv_for, recv_until

DIALOGUE = (b"\x1b[0m\r*******************************************************\r\n"
            b"Press 'y' to abort Door Session any other key continues\r\n"
            b"*******************************************************\r\n")
X = b"\x18"


@pytest.mark.parametrize("keys,answer", [
    (X + X, b"y"),
    (X + X, b"Y"),
    (X + X + X, b"Y"),  # further abort keys are skipped
])
def test_abort_confirmed_ends_the_run(start_host, dos, keys, answer):
    host = start_host("-abortkey=24")
    d = dos().connect()
    host.caller.sendall(b"ab")
    assert recv_exact(d.data, 2) == b"ab"
    host.caller.sendall(keys)
    assert recv_exact(host.caller, len(DIALOGUE)) == DIALOGUE
    host.caller.sendall(answer)
    assert recv_exact(host.caller, 18) == b"Aborting Session\r\n"
    assert host.wait(4) == 0
    texts = host.loglines()
    assert texts[-2] == b"* Abort key pressed -> Aborting"
    assert texts[-1].endswith(b"bytes received:      2")
    # the abort keys never reached the DOS side
    assert recv_for(d.data, 0.2) == b""


def test_abort_declined_passes_the_keys_on(start_host, dos):
    host = start_host("-abortkey=24")
    d = dos().connect()
    host.caller.sendall(X + X)
    assert recv_exact(host.caller, len(DIALOGUE)) == DIALOGUE
    host.caller.sendall(b"n")
    assert recv_exact(host.caller, 21) == b"Continueing Session\r\n"
    assert recv_exact(d.data, 2) == X + X
    host.caller.sendall(b"z")
    assert recv_exact(d.data, 1) == b"z"  # the answer n was consumed
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0


@pytest.mark.parametrize("chunks", [
    [X, b"a"],                 # key last in a read, other byte within the time-out
    [X + b"a" + X + X],        # only the first key of a read is examined
])
def test_no_dialogue_without_two_keys_in_a_row(start_host, dos, chunks):
    host = start_host("-abortkey=24")
    d = dos().connect()
    want = b"".join(chunks)
    for c in chunks:
        host.caller.sendall(c)
        time.sleep(0.3)
    assert recv_exact(d.data, len(want)) == want
    assert recv_for(host.caller, 0.3) == b""
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0


def test_byte_zero_passes_without_abort_key(start_host, dos):
    host = start_host()
    d = dos().connect()
    host.caller.sendall(b"\x00\x00y")
    assert recv_exact(d.data, 3) == b"\x00\x00y"
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0


def test_door_output_flows_while_dialogue_waits(start_host, dos):
    host = start_host("-abortkey=24")
    d = dos().connect()
    host.caller.sendall(X + X)
    recv_until(host.caller, DIALOGUE)
    d.data.sendall(b"door still talks")
    recv_until(host.caller, b"door still talks")
    host.caller.sendall(b"q")
    recv_until(host.caller, b"Continueing Session\r\n")
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0
