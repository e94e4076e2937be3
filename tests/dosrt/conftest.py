"""Fixtures for the DOS runtime's end-to-end tests: a private drive C: with
the runtime's test programs and the sample doors, and zembvdm runs that
never outlive a test."""
import os
import shutil
import subprocess
import tempfile

import pytest

from dosrthelpers import BUILD, built


class DosDrive:
    """A temporary directory mounted as C:, holding copies of the programs."""

    def __init__(self, procs):
        self.procs = procs
        self.path = tempfile.mkdtemp(prefix="zemb-dosrt-")
        for sub in ("dostest", "dos"):
            d = os.path.join(BUILD, sub)
            for name in os.listdir(d):
                shutil.copy(os.path.join(d, name), self.path)

    def file(self, name):
        return os.path.join(self.path, name)

    def read(self, name, mode="r"):
        with open(self.file(name), mode) as f:
            return f.read()

    def write(self, name, text):
        # DOS batch files with CR LF lines
        with open(self.file(name), "w", newline="\r\n") as f:
            f.write(text)

    def start(self, command):
        # A batch file must be started with CALL: the session's start-up
        # batch would otherwise not get control back to end the session.
        return self.procs.start([built("zembvdm"), "--dir", self.path, "--", command],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run(self, command, timeout=60):
        p = self.start(command)
        out, err = p.communicate(timeout=timeout)
        return p.returncode, out.decode(errors="replace") + err.decode(errors="replace")

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


@pytest.fixture
def drive(procs, pipedir):
    d = DosDrive(procs)
    yield d
    d.remove()
