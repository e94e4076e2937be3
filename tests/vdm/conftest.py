"""Fixtures for the DOS session's contract tests: our small DOS test programs
(assembled with nasm), zembvdm sessions that never outlive a test, and the
host's end of a pipe (a Unix socket in the test's pipe directory)."""
import glob
import os
import shutil
import socket
import subprocess
import tempfile

import pytest

from vdmhelpers import built

DOSSRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dos")

@pytest.fixture(scope="session")
def dosprogs():
    """Directory with every tests/vdm/dos/*.asm assembled to NAME.COM."""
    d = tempfile.mkdtemp(prefix="zemb-vdmtest-")
    for src in glob.glob(os.path.join(DOSSRC, "*.asm")):
        name = os.path.splitext(os.path.basename(src))[0].upper() + ".COM"
        subprocess.run(["nasm", "-f", "bin", "-I", DOSSRC + "/", "-o", os.path.join(d, name), src],
                       check=True)
    yield d
    shutil.rmtree(d, ignore_errors=True)


class Session:
    """Starts zembvdm with the test programs' directory as drive C:."""

    def __init__(self, procs, dosprogs):
        self.procs = procs
        self.dosprogs = dosprogs

    def start(self, command, env=None, args=(), dir=None):
        e = dict(os.environ)
        e.update(env or {})
        return self.procs.start([built("zembvdm"), "--dir", dir or self.dosprogs, *args, "--", command],
                                env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run(self, command, timeout=30, **kw):
        p = self.start(command, **kw)
        p.wait(timeout=timeout)
        return p.returncode


@pytest.fixture
def session(procs, dosprogs, pipedir):
    return Session(procs, dosprogs)


class HostPipe:
    """The host's end of \\PIPE\\NAME: listens, accepts one DOS client."""

    def __init__(self, pipedir, name):
        self.path = os.path.join(pipedir, name.upper())
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(4)
        self.conn = None

    def accept(self, timeout=20):
        self.listener.settimeout(timeout)
        self.conn, _ = self.listener.accept()
        self.conn.settimeout(timeout)
        return self.conn

    def recvexact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.conn.recv(n - len(data))
            assert chunk, f"DOS side closed after {len(data)} of {n} bytes"
            data += chunk
        return data

    def close(self):
        if self.conn:
            self.conn.close()
        self.listener.close()


@pytest.fixture
def hostpipe(pipedir):
    made = []

    def make(name):
        p = HostPipe(pipedir, name)
        made.append(p)
        return p
    yield make
    for p in made:
        p.close()
