"""Helpers shared by the DOS session's tests and fixtures."""
import os
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))


def built(name):
    path = os.path.join(BUILD, name)
    assert os.path.exists(path), f"{path} is not built (run make)"
    return path


def dosbox_pid(zembvdm_pid, timeout=10):
    """The DOSBox process that a zembvdm process started."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with open(f"/proc/{zembvdm_pid}/task/{zembvdm_pid}/children") as f:
                kids = f.read().split()
        except FileNotFoundError:
            kids = []
        if kids:
            return int(kids[0])
        time.sleep(0.05)
    raise AssertionError("zembvdm started no DOSBox")


def cpu_seconds(pid):
    """User plus system CPU time a process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
