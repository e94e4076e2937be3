"""The node launcher with real processes behind it: callers on loopback
sockets, zembhost -telnet, zembvdm and the sample doors."""
import signal
import time

import pytest

from launcherlib import Launcher, run_processes
from zembtest import wait_for

END = b"+++END+++"


@pytest.fixture
def workdir(tmp_path):
    return str(tmp_path)


def test_two_callers_get_their_own_nodes(pipedir, procs, workdir):
    run = Launcher(procs, workdir, "--fossil-door", "FOSSDOOR.COM ECHO")
    a = run.call()
    b = run.call()
    assert {a.nodeid, b.nodeid} == {"01", "02"}
    for c in (a, b):
        c.wait_text(b"ZEMBPORT", 30)
    # Interleaved input: each echo door must give back only its own caller's bytes.
    for i in range(5):
        a.send(b"alpha%d;" % i)
        b.send(b"bravo%d;" % i)
        time.sleep(0.05)
    a.wait_text(b"alpha4;", 15)
    b.wait_text(b"bravo4;", 15)
    assert b"bravo" not in a.text()
    assert b"alpha" not in b.text()
    assert b"alpha0;alpha1;alpha2;alpha3;alpha4;" in a.text()
    assert b"bravo0;bravo1;bravo2;bravo3;bravo4;" in b.text()
    # Each door ends at its end text, and with it its node.
    for c in (a, b):
        c.send(END)
        run.wait_line(r"node %s: ended" % c.nodeid, 20)
        wait_for(lambda: c.closed, 5, "the line to close")


@pytest.mark.parametrize("screen", [False, True], ids=["fossil", "screen"])
def test_hangup_ends_the_node_and_frees_its_id(pipedir, procs, workdir, screen):
    run = Launcher(procs, workdir)
    a = run.call(screen)
    b = run.call(screen)
    assert (a.nodeid, b.nodeid) == ("01", "02")
    for c in (a, b):
        c.wait_text(b"FOSSDOOR" if not screen else b"SCRNDOOR", 30)
    dosboxes = lambda: [p for p in run_processes(pipedir) if "dosbox" in p[1]]
    assert len(dosboxes()) == 2

    hungup = time.time()
    a.hangup()
    run.wait_line(r"node 01: ended", 10)
    assert time.time() - hungup < 10
    # Node 01's host, DOS session and DOSBox are gone; node 02 runs on.
    left = [cmd for pid, cmd in run_processes(pipedir) if pid != run.proc.pid]
    assert not [cmd for cmd in left if " 01" in cmd], left
    assert len(dosboxes()) == 1
    assert not b.closed
    with open(run.log, "rb") as f:
        assert b"Port 01 : * Carrier lost" in f.read()

    c = run.call(screen)
    assert c.nodeid == "01"
    c.wait_text(b"FOSSDOOR" if not screen else b"SCRNDOOR", 30)


def test_ctrl_c_leaves_no_process_behind(pipedir, procs, workdir):
    run = Launcher(procs, workdir)
    callers = [run.call(), run.call(screen=True)]
    for c, what in zip(callers, (b"FOSSDOOR", b"SCRNDOOR")):
        c.wait_text(what, 30)
    children = [p for p in run_processes(pipedir) if p[0] != run.proc.pid]
    assert len(children) >= 4, children  # two hosts, two DOS sessions and their DOSBoxes

    run.proc.send_signal(signal.SIGINT)
    assert run.proc.wait(timeout=30) == 0
    run.wait_line(r"stopping: ending 2 node", 5)
    for c in callers:
        run.wait_line(r"node %s: ended" % c.nodeid, 5)
    assert run_processes(pipedir) == []
    for c in callers:
        wait_for(lambda: c.closed, 5, "the caller's line to close")
