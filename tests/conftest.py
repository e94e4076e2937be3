"""Shared fixtures for the end-to-end tests: where the built programs are,
a private pipe directory per test, and processes that never outlive a test."""
import os
import signal
import subprocess
import tempfile
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))


def built(name):
    """Path of a built program; skips nothing: a missing program is a failure."""
    path = os.path.join(BUILD, name)
    assert os.path.exists(path), f"{path} is not built (run make)"
    return path


@pytest.fixture
def pipedir(monkeypatch):
    """A fresh private pipe directory, given to every child through ZEMB_PIPEDIR."""
    d = tempfile.mkdtemp(prefix="zemb-pipes-")
    os.chmod(d, 0o700)
    monkeypatch.setenv("ZEMB_PIPEDIR", d)
    yield d
    subprocess.run(["rm", "-rf", d])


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


@pytest.fixture
def procs():
    ps = Procs()
    yield ps
    ps.end_all()
