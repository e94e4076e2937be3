"""What every end-to-end test shares: where the built programs are, bounded
waits, and processes that never outlive a test. Test modules import this by
name; the fixtures built on it are in conftest.py beside it."""
import os
import signal
import socket
import subprocess
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))


def built(name):
    """Path of a built program; a missing program fails the test."""
    path = os.path.join(BUILD, name)
    assert os.path.exists(path), f"{path} is not built (run make)"
    return path


def wait_for(cond, timeout, what, step=0.05):
    """Polls cond() until it gives a true value; fails after timeout seconds."""
    deadline = time.time() + timeout
    while True:
        v = cond()
        if v:
            return v
        if time.time() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(step)


def connect_unix(path, timeout):
    """Connects to a Unix socket (a node's pipe), retrying until it listens."""
    def attempt():
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            return None
    return wait_for(attempt, timeout, f"a listener on {path}")


def recv_for(sock, seconds):
    """Everything that arrives within the given time."""
    sock.settimeout(0.05)
    buf = bytearray()
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        buf += chunk
    return bytes(buf)


class LineReader:
    """A caller's end of the line: a thread collects everything that arrives
    until the line closes."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(None)  # a quiet line is not a closed one
        self.lock = threading.Lock()
        self.data = bytearray()
        self.closed = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.closed = True
                return
            with self.lock:
                self.data += chunk

    def received(self):
        with self.lock:
            return bytes(self.data)

    def send(self, data):
        self.sock.sendall(data)


class Procs:
    """Starts processes in their own process groups and ends every one of them."""

    def __init__(self):
        self.started = []

    def start(self, args, **kw):
        kw.setdefault("start_new_session", True)
        p = subprocess.Popen(args, **kw)
        self.started.append(p)
        return p

    def wait(self, p, timeout):
        return p.wait(timeout=timeout)

    def end_all(self):
        for p in self.started:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.time() + 5
        for p in self.started:
            try:
                p.wait(timeout=max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                pass
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                p.wait(timeout=2)
            except subprocess.TimeoutExpired:
                pass
