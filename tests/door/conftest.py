"""Fixtures for ZEMBDOOR's end-to-end tests (helpers in doorhelpers.py)."""
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doorhelpers import Node, built  # noqa: E402


@pytest.fixture
def node(procs, pipedir, tmp_path):
    built("dos/ZEMBDOOR.COM")
    built("dos/SCRTEST.COM")
    built("dos/SCRNDOOR.COM")
    n = Node(procs, str(tmp_path))
    yield n
    if n.caller:
        n.caller.sock.close()
