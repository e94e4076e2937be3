"""Helpers for the host's end-to-end tests: zembhost runs as a real process
with a socketpair (or a pty) as its COM handle, and DosSide plays the DOS
session through the node's two pipes in the private pipe directory."""
import os
import socket
import time

import pytest

from zembtest import BUILD, built, connect_unix, recv_for, wait_for  # noqa: F401

SIG_INACTIVE, SIG_SENDBACK, SIG_STOP, SIG_EXEC = 0, 1, 2, 3

LEAD_START = b"\xd5\xcd"
LEAD_EVENT = b"\xb3"
LEAD_END = b"\xd4\xcd"


def recv_exact(sock, n, timeout=10):
    sock.settimeout(timeout)
    buf = bytearray()
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            raise AssertionError(f"connection ended after {len(buf)} of {n} bytes")
        buf += chunk
    return bytes(buf)


def recv_until(sock, needle, timeout=10):
    sock.settimeout(0.1)
    buf = bytearray()
    deadline = time.time() + timeout
    while needle not in buf:
        if time.time() > deadline:
            raise AssertionError(f"{needle!r} not seen; got {bytes(buf)!r}")
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            raise AssertionError(f"ended before {needle!r}; got {bytes(buf)!r}")
        buf += chunk
    return bytes(buf)


class DosSide:
    """The DOS session's end of one node's link."""

    def __init__(self, pipedir, node):
        self.pipedir = pipedir
        self.node = node
        self.data = None
        self.signal = None
        self.flagdata = None
        self.flagnope = None

    def _connect(self, name, timeout):
        return connect_unix(os.path.join(self.pipedir, name.upper()), timeout)

    def connect(self, timeout=10):
        self.data = self._connect("ZEMBOUT." + self.node, timeout)
        self.signal = self._connect("ZEMBSIG." + self.node, timeout)
        self.flagdata = self.read_counted()
        self.flagnope = self.read_counted()
        return self

    def read_counted(self):
        n = recv_exact(self.data, 1)[0]
        return recv_exact(self.data, n)

    def send_signal(self, b):
        self.signal.sendall(bytes(b) if not isinstance(b, int) else bytes([b]))

    def exec_request(self, prog, params, timeout=30):
        prog, params = prog.encode(), params.encode()
        self.signal.sendall(bytes([SIG_EXEC, len(prog)]) + prog + bytes([len(params)]) + params)
        return recv_exact(self.signal, 1, timeout)[0]

    def stop(self):
        self.send_signal(SIG_STOP)
        self.signal.close()
        self.data.close()

    def close(self):
        for s in (self.data, self.signal):
            if s is not None:
                s.close()


class Host:
    """One zembhost process with its COM end, console files and log."""

    def __init__(self, proc, workdir, caller, node):
        self.proc = proc
        self.workdir = workdir
        self.caller = caller
        self.node = node

    @property
    def logpath(self):
        return os.path.join(self.workdir, "ZEMBHOST.LOG")

    def log(self, name=None):
        path = os.path.join(self.workdir, name) if name else self.logpath
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def loglines(self, name=None):
        data = self.log(name)
        assert data == b"" or data.endswith(b"\r\n")
        return [line.split(b" : ", 1)[1] for line in data.split(b"\r\n") if line]

    def out(self):
        with open(os.path.join(self.workdir, "stdout"), "rb") as f:
            return f.read()

    def err(self):
        with open(os.path.join(self.workdir, "stderr"), "rb") as f:
            return f.read()

    def wait(self, timeout):
        return self.proc.wait(timeout=timeout)


@pytest.fixture
def dos(pipedir):
    """dos(node="01") connects a DosSide to that node's pipes; all are
    closed when the test ends. Shared by the host and bad-input tests."""
    sides = []

    def make(node="01"):
        d = DosSide(pipedir, node)
        sides.append(d)
        return d
    yield make
    for d in sides:
        d.close()
