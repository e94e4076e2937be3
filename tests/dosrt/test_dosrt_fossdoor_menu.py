"""FOSSDOOR's interactive menu behind ZEMBPORT, with a caller on a socket
and the real host: status word, driver information, a typed line echoed,
the native program run from FOSSDOOR.BAT through ZEMBRUN with its errorlevel
told to the caller, and the end."""
import os
import socket
import subprocess
import time

from dosrthelpers import built


def recv_until(sock, needle, timeout=30):
    sock.settimeout(0.2)
    buf = bytearray()
    deadline = time.time() + timeout
    while needle not in buf:
        assert time.time() < deadline, f"{needle!r} not seen; got {bytes(buf)!r}"
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        assert chunk, f"line closed before {needle!r}; got {bytes(buf)!r}"
        buf += chunk
    return bytes(buf)


def start_node(procs, tmp_path, batchargs):
    """zembhost with a caller on a socketpair, and zembvdm running
    ZEMBPORT with FOSSDOOR.BAT; returns (caller, host, vdm)."""
    hostdir = tmp_path / "host"
    doordir = tmp_path / "c"
    hostdir.mkdir()
    doordir.mkdir()
    (hostdir / "ret42.sh").write_text("#!/bin/sh\nexit 42\n")
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    caller, hostend = socket.socketpair()
    with open(hostdir / "stdout", "wb") as out:
        host = procs.start([built("zembhost"), "07", str(hostend.fileno())], cwd=hostdir, env=env,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                           pass_fds=(hostend.fileno(),))
    hostend.close()
    vdm = procs.start([built("zembvdm"), "--dir", str(doordir), "--",
                       "ZEMBPORT", "07", "FOSSDOOR.BAT"] + batchargs,
                      env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL)
    return caller, host, vdm


def quit_door(caller, host, vdm):
    caller.sendall(b"q")
    recv_until(caller, b"Goodbye.")
    assert vdm.wait(timeout=60) == 0
    assert host.wait(timeout=20) == 0


def test_fossdoor_menu_through_zembport(procs, pipedir, tmp_path):
    # the batch hands its arguments to ZEMBRUN: the host runs "sh ret42.sh"
    caller, host, vdm = start_node(procs, tmp_path, ["sh", "ret42.sh"])
    try:
        recv_until(caller, b"Choice: ", 60)
        caller.sendall(b"s")
        got = recv_until(caller, b"Choice: ")
        assert b"Status word 6088H: DCD THRE TSRE" in got

        caller.sendall(b"I")
        got = recv_until(caller, b"Choice: ")
        assert b"size 19, FOSSIL revision 5" in got
        assert b"input buffer 2048, free 2048; output buffer 2048" in got
        assert b"screen 80 x 25" in got

        caller.sendall(b"e")
        recv_until(caller, b"Type a line: ")
        caller.sendall(b"hello\x08\x08lo world\r")
        got = recv_until(caller, b"Choice: ")
        assert b"You typed: hello world\r\n" in got

        caller.sendall(b"r")
        got = recv_until(caller, b"Choice: ", 60)
        assert b"The native program ended with errorlevel 42." in got
        quit_door(caller, host, vdm)
    finally:
        caller.close()


def test_fossdoor_batch_without_a_native_program(procs, pipedir, tmp_path):
    caller, host, vdm = start_node(procs, tmp_path, [])
    try:
        recv_until(caller, b"Choice: ", 60)
        caller.sendall(b"r")
        got = recv_until(caller, b"Choice: ", 60)
        assert b"No native program was named" in got
        quit_door(caller, host, vdm)
    finally:
        caller.close()
