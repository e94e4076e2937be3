"""What every end-to-end test shares: where the built programs are, bounded
waits, and processes that never outlive a test. Test modules import this by
name; the fixtures built on it are in conftest.py beside it."""
import os
import signal
import subprocess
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
