"""The reliability suite's machinery: whole nodes (a caller, zembhost and a
DOS session running ZEMBPORT with the sample FOSSIL door) that can be loaded
with data or broken at a chosen moment, a look at the process table, and
memory sampling.

Every scenario is a function that returns a Result; the pytest modules beside
this one and run.py (the `make reliability` report) call the same functions.
"""
import os
import pty
import random
import select
import signal
import socket
import subprocess
import termios
import threading
import time
import tty

from zembtest import built

BANNER = b"ZEMBPORT v0.5rev1 FOSSIL link\r\n"
ENDTEXT = b"+++END+++"
CARRIER_LOST = b"* Carrier lost"
SIGNAL_BROKEN = b"* Signal Pipe broken"
LEAD_END = b"\xd4\xcd"


class Result:
    """What one run of a scenario found: took is the time from the fault (or
    the start of the data) to the moment every process of the run had ended."""

    def __init__(self, ok, took, lost=0, detail="", peak=0):
        self.ok = ok
        self.took = took
        self.lost = lost
        self.detail = detail
        self.peak = peak

    def __repr__(self):
        return (f"Result(ok={self.ok}, took={self.took:.1f}, lost={self.lost}, "
                f"peak={self.peak}, detail={self.detail!r})")


class Failed(Exception):
    """A check of a scenario that did not hold."""


def check(cond, what):
    if not cond:
        raise Failed(what)


# ---- process table --------------------------------------------------------------

def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    fields = text.rsplit(")", 1)[1].split()
    return fields  # fields[0] state, fields[3] session


def in_sessions(sids):
    """Live processes (not zombies) whose session is one of sids."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        f = _stat(name)
        if f and f[0] != "Z" and int(f[3]) in sids:
            found.append(int(name))
    return found


def rss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Sampler:
    """Samples the summed resident memory of every process in the given
    sessions twice a second while it runs."""

    def __init__(self, sids):
        self.sids = sids
        self.peak = 0
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self.stopped.is_set():
            self.peak = max(self.peak, rss_kib(in_sessions(self.sids)))
            self.stopped.wait(0.5)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped.set()
        self.thread.join(5)


# ---- one node ---------------------------------------------------------------------

class Node:
    """One node of the board: its door directory (drive C: of the DOS
    session), the host's directory, the caller's end of the line, and the
    two processes.  All processes start in sessions of their own."""

    def __init__(self, base, nodeid):
        self.nodeid = nodeid
        self.root = os.path.join(str(base), "node" + nodeid)
        self.doordir = os.path.join(self.root, "c")
        self.hostdir = os.path.join(self.root, "host")
        os.makedirs(self.doordir, exist_ok=True)
        os.makedirs(self.hostdir, exist_ok=True)
        self.host = None
        self.vdm = None
        self.procs = []
        self.caller = None      # socket, or the pty master's descriptor
        self.ptyslave = None
        self.saved = None       # the line's settings before the host started
        self.comhandle = None
        self.env = dict(os.environ)
        self.env.pop("COMSPEC", None)

    # files
    def write(self, name, text):
        with open(os.path.join(self.doordir, name), "wb") as f:
            f.write(text.replace("\n", "\r\n").encode())

    def read(self, name):
        try:
            with open(os.path.join(self.doordir, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def log(self):
        try:
            with open(os.path.join(self.hostdir, "ZEMBHOST.LOG"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def loglines(self):
        return [l.split(b" : ", 1)[-1] for l in self.log().split(b"\r\n") if l]

    def hostout(self):
        with open(os.path.join(self.hostdir, "stdout"), "rb") as f:
            return f.read()

    def vdmout(self):
        with open(os.path.join(self.root, "vdm.out"), "rb") as f:
            return f.read()

    # processes
    def _start(self, argv, out, **kw):
        with open(out, "wb") as o:
            p = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=o,
                                 stderr=subprocess.STDOUT, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def start_host(self, *args, line="socket"):
        """zembhost with a socketpair or a raw pty as the COM handle."""
        if line == "pty":
            master, slave = pty.openpty()
            tty.setraw(slave)
            self.caller, hostend = master, slave
            self.saved = termios.tcgetattr(slave)
        else:
            self.caller, sock = socket.socketpair()
            hostend = sock.detach()
        self.comhandle = hostend
        self.host = self._start([built("zembhost"), self.nodeid, str(hostend)] + list(args),
                                os.path.join(self.hostdir, "stdout"), cwd=self.hostdir,
                                pass_fds=(hostend,))
        # the parent's copy must go, or the host never sees the line close
        os.close(hostend)
        return self.host

    def start_dos(self, cmdline):
        self.vdm = self._start([built("zembvdm"), "--dir", self.doordir, "--"] + cmdline.split(),
                               os.path.join(self.root, "vdm.out"), cwd=self.root)
        return self.vdm

    def sessions(self):
        return {p.pid for p in self.procs}

    def hangup(self):
        if isinstance(self.caller, socket.socket):
            self.caller.close()
        elif self.caller is not None:
            os.close(self.caller)
        self.caller = None

    def linesettings(self):
        """The pty line's current settings (read through the master)."""
        return termios.tcgetattr(self.caller)

    def end(self):
        """Ends whatever of this node still runs (the scenario has failed by
        then, or is being torn down)."""
        for p in self.procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        for p in self.procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        # anything left in the node's sessions (a native program of an exec)
        for pid in in_sessions(self.sessions()):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.caller is not None:
            self.hangup()

    # the caller's line
    def recv(self, n=65536, timeout=0.1):
        """One read from the caller's end; b"" at the end of the line, None
        when nothing came in time."""
        fd = self.caller.fileno() if isinstance(self.caller, socket.socket) else self.caller
        r, _, _ = select.select([fd], [], [], timeout)
        if not r:
            return None
        try:
            return os.read(fd, n)
        except OSError:
            return b""

    def recv_until(self, needle, timeout):
        buf = bytearray()
        deadline = time.time() + timeout
        while needle not in buf:
            check(time.time() < deadline, f"node {self.nodeid}: {needle!r} not seen in "
                  f"{timeout}s; got {bytes(buf[-200:])!r}")
            chunk = self.recv()
            check(chunk != b"", f"node {self.nodeid}: line ended before {needle!r}")
            if chunk:
                buf += chunk
        return bytes(buf)


def wait_exit(p, timeout):
    """Exit code, or None when the process still runs after timeout."""
    try:
        return p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def wait_gone(sids, timeout):
    """Waits until no process of the sessions is left; returns what is left."""
    deadline = time.time() + timeout
    while True:
        left = in_sessions(sids)
        if not left or time.time() > deadline:
            return left
        time.sleep(0.1)


def pattern(nodeid, size):
    """A byte stream of its own for every node, with no end text in it."""
    rnd = random.Random("zemb-node-" + nodeid)
    data = bytearray(rnd.getrandbits(8) for _ in range(size))
    # '+' never comes in, so the end text cannot appear early
    return bytes(data.replace(b"+", b"-"))


def lost_bytes(expected, got):
    """How many bytes of expected did not arrive as the first bytes of got."""
    n = 0
    limit = min(len(expected), len(got))
    # compare in blocks, then byte by byte in the first block that differs
    step = 4096
    while n < limit:
        m = min(step, limit - n)
        if expected[n:n + m] == got[n:n + m]:
            n += m
            continue
        while n < limit and expected[n] == got[n]:
            n += 1
        break
    return len(expected) - n


def hostend_ok(node, carrier):
    """The host's log ends with its end line, after "* Carrier lost" when the
    carrier was lost."""
    lines = node.loglines()
    check(lines and lines[-1].startswith(LEAD_END + b"Zembhost ended"),
          f"node {node.nodeid}: no end line in the log: {lines[-3:]}")
    if carrier:
        check(CARRIER_LOST in lines[-3:], f"node {node.nodeid}: no carrier loss logged: {lines[-3:]}")
    else:
        check(CARRIER_LOST not in lines, f"node {node.nodeid}: carrier loss logged: {lines[-3:]}")
