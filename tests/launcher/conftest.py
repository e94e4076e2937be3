"""Launcher tests: whatever a run left behind (a host or DOS session of a
launcher that could not end its nodes) is ended at teardown, found by the
test's private pipe directory in its environment."""
import os
import signal

import pytest

from launcherlib import run_processes


@pytest.fixture(autouse=True)
def end_leftovers(pipedir):
    yield
    for pid, cmd in run_processes(pipedir):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
