"""Fixtures for every end-to-end test: a private pipe directory per test and
processes that never outlive a test (see zembtest.py)."""
import os
import subprocess
import tempfile

import pytest

from zembtest import Procs


@pytest.fixture
def pipedir(monkeypatch):
    """A fresh private pipe directory, given to every child through ZEMB_PIPEDIR."""
    d = tempfile.mkdtemp(prefix="zemb-pipes-")
    os.chmod(d, 0o700)
    monkeypatch.setenv("ZEMB_PIPEDIR", d)
    yield d
    subprocess.run(["rm", "-rf", d])


@pytest.fixture
def procs():
    ps = Procs()
    yield ps
    ps.end_all()
