"""Helpers for the bad-input tests: zembhost as a real process with a
socketpair as its COM handle, and a hostile DOS side on its pipes (the
DosSide of the host tests, plus raw clients)."""
import os
import socket
import subprocess

from hostlib import DosSide, Host, built, wait_for  # noqa: F401

END_LINE = b"\xd4\xcdZembhost ended, "
BROKEN = b"* Signal Pipe broken, Zembport aborted ?"


def start_host(procs, workdir, *args, node="01", env=None):
    """zembhost NODE <socket handle> ARGS... in workdir; returns a Host."""
    os.makedirs(workdir, exist_ok=True)
    caller, hostend = socket.socketpair()
    e = dict(os.environ)
    e.pop("COMSPEC", None)
    if env:
        e.update(env)
    fd = hostend.fileno()
    argv = [built("zembhost"), node, str(fd)] + list(args)
    with open(os.path.join(workdir, "stdout"), "wb") as out, \
            open(os.path.join(workdir, "stderr"), "wb") as err:
        p = procs.start(argv, cwd=workdir, env=e, stdin=subprocess.DEVNULL,
                        stdout=out, stderr=err, pass_fds=(fd,))
    hostend.close()
    return Host(p, workdir, caller, node)


def pipepath(pipedir, name):
    return os.path.join(pipedir, name.upper())


def wait_listening(pipedir, name, timeout=10):
    wait_for(lambda: os.path.exists(pipepath(pipedir, name)), timeout, f"pipe {name}")


# A client run in a child process under another user.  With fsaccess the
# child keeps root's file-system identity (so the private pipe directory
# lets it reach the socket) while its effective user, the one the host sees
# on the connection, is nobody.
CHILD = r"""
import ctypes, os, socket, sys
path, fsaccess = sys.argv[1], sys.argv[2] == "1"
nobody = 65534
if fsaccess:
    os.seteuid(nobody)
    ctypes.CDLL(None, use_errno=True).setfsuid(0)
else:
    os.setgid(nobody)
    os.setuid(nobody)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(path)
except OSError as e:
    print("connect", type(e).__name__)
    sys.exit(0)
s.settimeout(5)
try:
    s.sendall(b"\x02")
    got = s.recv(1)
    print("recv", got.hex() if got else "eof")
except OSError as e:
    print("io", type(e).__name__)
"""


def run_as_nobody(path, fsaccess, timeout=20):
    """Connects to path as user nobody; returns what the child saw."""
    r = subprocess.run(["/usr/bin/python3", "-c", CHILD, path, "1" if fsaccess else "0"],
                       capture_output=True, timeout=timeout)
    assert r.returncode == 0, r.stderr
    return r.stdout.decode().strip()


def counted(b):
    assert len(b) <= 255
    return bytes([len(b)]) + b
