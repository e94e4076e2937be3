"""Helpers of ZEMBPORT's end-to-end tests: where the built programs are,
waits with bounds, and one node (door directory, host, DOS session)."""
import os
import socket
import subprocess
import time

from zembtest import built, wait_for  # noqa: F401 (used here and by the tests)

LEAD_END = b"\xd4\xcd"


def recv_until(sock, needle, timeout):
    """Reads from the caller's end until needle has arrived; returns all."""
    sock.settimeout(0.1)
    buf = bytearray()
    deadline = time.time() + timeout
    while needle not in buf:
        if time.time() > deadline:
            raise AssertionError(f"{needle!r} not seen within {timeout}s; got {bytes(buf)!r}")
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            raise AssertionError(f"line closed before {needle!r}; got {bytes(buf)!r}")
        buf += chunk
    return bytes(buf)


class Node:
    """One node: its door directory (drive C: of the DOS session), the host
    and the DOS session."""

    def __init__(self, procs, root):
        self.procs = procs
        self.root = str(root)
        self.doordir = os.path.join(self.root, "c")
        self.hostdir = os.path.join(self.root, "host")
        os.makedirs(self.doordir)
        os.makedirs(self.hostdir)
        self.host = None
        self.caller = None
        self.vdm = None
        self.env = dict(os.environ)
        self.env.pop("COMSPEC", None)

    def write(self, name, text):
        """A file in the door directory, DOS line ends."""
        with open(os.path.join(self.doordir, name), "wb") as f:
            f.write(text.replace("\n", "\r\n").encode())

    def read(self, name):
        with open(os.path.join(self.doordir, name), "rb") as f:
            return f.read()

    def start_host(self, *args, node="01"):
        self.caller, hostend = socket.socketpair()
        with open(os.path.join(self.hostdir, "stdout"), "wb") as out:
            self.host = self.procs.start(
                [built("zembhost"), node, str(hostend.fileno())] + list(args),
                cwd=self.hostdir, env=self.env, stdin=subprocess.DEVNULL,
                stdout=out, stderr=subprocess.STDOUT, pass_fds=(hostend.fileno(),))
        hostend.close()
        return self.host

    def start_dos(self, cmdline):
        with open(os.path.join(self.root, "vdm.out"), "wb") as out:
            self.vdm = self.procs.start(
                [built("zembvdm"), "--dir", self.doordir, "--"] + cmdline.split(),
                cwd=self.root, env=self.env, stdin=subprocess.DEVNULL,
                stdout=out, stderr=subprocess.STDOUT)
        return self.vdm

    def log(self):
        try:
            with open(os.path.join(self.hostdir, "ZEMBHOST.LOG"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def vdmout(self):
        with open(os.path.join(self.root, "vdm.out"), "rb") as f:
            return f.read()
