"""The scenarios of the reliability suite: many nodes under load, and each
fault (caller hangs up, host killed, DOS session killed, door ends while the
caller sends) at the moments where it can strike.  Each function takes a
fresh directory and returns a Result; a failed check gives ok False and the
reason, and nothing a scenario started outlives it."""
import os
import select
import signal
import threading
import time

from reliablib import (BANNER, ENDTEXT, SIGNAL_BROKEN, Failed, Node, Result, Sampler, check,
                       hostend_ok, lost_bytes, pattern, wait_exit, wait_gone)

# Bounds: the host ends within 2 s of what ends the run (its loop looks once
# a second); the DOS side gives up a lost link after 540 ticks (about 30 s).
HOST_END = 2.0
DOS_LINKLOSS = 45
BOOT = 90


def run(scenario, base, *args):
    """Runs one scenario; every process it started is gone afterwards."""
    nodes = []
    try:
        return scenario(base, nodes, *args)
    except Failed as e:
        return Result(False, 0.0, detail=str(e))
    finally:
        sids = set()
        for n in nodes:
            sids |= n.sessions()
            n.end()
        left = wait_gone(sids, 5)
        if left:
            raise AssertionError(f"processes left after the scenario: {left}")


def _finish(nodes, since, bound):
    """Waits until every process of the nodes has ended; returns the time
    since `since` and fails when something is still running after bound."""
    sids = set()
    for n in nodes:
        sids |= n.sessions()
    left = wait_gone(sids, max(0.0, since + bound - time.time()))
    took = time.time() - since
    check(not left, f"still running {took:.1f}s after the fault: {left}")
    return took


# ---- load --------------------------------------------------------------------------

def _flow(node, send, expect, timeout, box):
    try:
        box[node.nodeid] = node_pump(node, send, expect, timeout)
    except Exception as e:  # noqa: BLE001 - reported through the result
        box[node.nodeid] = e


def node_pump(node, send, expect, timeout, after=None, then=None, rate=None):
    """Sends `send` on the caller's line while reading what comes back, until
    `expect` bytes came back, the line ended or the time ran out.  With
    `after`, calls then() once that many bytes have come back, and stops.
    With `rate`, reads no faster than that many bytes a second (a slow line)."""
    fd = node.caller if isinstance(node.caller, int) else node.caller.fileno()
    os.set_blocking(fd, False)
    got = bytearray()
    sent = 0
    deadline = time.time() + timeout
    try:
        while len(got) < expect and time.time() < deadline:
            if after is not None and len(got) >= after:
                then()
                return bytes(got)
            w = [fd] if sent < len(send) else []
            r, w, _ = select.select([fd], w, [], 0.2)
            if w:
                try:
                    sent += os.write(fd, send[sent:sent + 16384])
                except BlockingIOError:
                    pass
                except OSError:
                    # the other end is gone; what it sent is still to be read
                    sent = len(send)
            if r:
                try:
                    chunk = os.read(fd, 2048 if rate else 65536)
                except BlockingIOError:
                    continue
                except OSError:
                    break
                if not chunk:
                    break
                got += chunk
                if rate:
                    time.sleep(len(chunk) / rate)
    finally:
        if node.caller is not None:
            os.set_blocking(fd, True)
    return bytes(got)


def load(base, nodes, count, size, timeout=900):
    """count nodes at once, each echoing its own size-byte pattern through
    ZEMBPORT and FOSSDOOR ECHO; every node must get exactly its own bytes
    back and end cleanly.  Result.peak is the largest sum of resident memory
    over all processes of the set, in KiB."""
    for i in range(count):
        n = Node(base, f"{i + 1:02d}")
        nodes.append(n)
        n.write("RUN.BAT", f"@ECHO OFF\nZEMBPORT {n.nodeid} FOSSDOOR ECHO > PORT.TXT\n")
    sids = set()
    with Sampler(sids) as sampler:
        # The sessions start one after another, so 16 DOS machines booting at
        # once on two cores do not run into the pipes' connect budgets.
        for n in nodes:
            n.start_host()
            n.start_dos("CALL RUN.BAT")
            sids |= n.sessions()
            n.recv_until(BANNER, BOOT)
        sends = {n.nodeid: pattern(n.nodeid, size) + ENDTEXT for n in nodes}
        box = {}
        start = time.time()
        threads = [threading.Thread(target=_flow, args=(n, sends[n.nodeid], len(sends[n.nodeid]),
                                                        timeout, box)) for n in nodes]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout + 10)
        lost = 0
        problems = []
        for n in nodes:
            got = box.get(n.nodeid)
            if not isinstance(got, bytes):
                problems.append(f"node {n.nodeid}: {got!r}")
                lost += len(sends[n.nodeid])
                continue
            miss = lost_bytes(sends[n.nodeid], got)
            lost += miss
            if miss or len(got) != len(sends[n.nodeid]):
                problems.append(f"node {n.nodeid}: {len(got)} bytes back, {miss} lost or wrong")
        for n in nodes:
            rc = wait_exit(n.vdm, 60)
            if rc != 0:
                problems.append(f"node {n.nodeid}: DOS session ended with {rc}")
            hrc = wait_exit(n.host, 10)
            if hrc != 0:
                problems.append(f"node {n.nodeid}: host ended with {hrc}")
            try:
                hostend_ok(n, carrier=False)
                check(f"bytes received: {size + len(ENDTEXT):6d}".encode() in n.log(),
                      f"node {n.nodeid}: host's count of received bytes is off")
            except Failed as e:
                problems.append(str(e))
        took = _finish(nodes, start, 30)
    return Result(not problems and lost == 0, took, lost, "; ".join(problems), sampler.peak)


# ---- helpers of the fault scenarios ---------------------------------------------------

ECHO_DOOR = "@ECHO OFF\nZEMBPORT {node} FOSSDOOR ECHO > PORT.TXT\n"
EXEC_DOOR = "@ECHO OFF\nZEMBPORT {node} EXEC.BAT > PORT.TXT\n"
# the door's batch: a native program through ZEMBRUN, then a door that waits
# for the carrier to drop
EXEC_BATCH = "@ECHO OFF\nZEMBRUN {prog} %%P > RUN.TXT\nFOSSDOOR WAITCD\n"


def _echonode(base, nodes, line="socket"):
    n = Node(base, "01")
    nodes.append(n)
    n.write("RUN.BAT", ECHO_DOOR.format(node=n.nodeid))
    return n


def _execnode(base, nodes, script, line="socket"):
    """A node whose door has the host run script (a shell script given the
    COM handle); the script touches STARTED in the node's directory first."""
    n = Node(base, "01")
    nodes.append(n)
    prog = os.path.join(n.root, "prog.sh")
    n.started = os.path.join(n.root, "STARTED")
    with open(prog, "w") as f:
        f.write(f"#!/bin/sh\ntouch {n.started}\n{script}\n")
    os.chmod(prog, 0o755)
    n.write("RUN.BAT", EXEC_DOOR.format(node=n.nodeid))
    n.write("EXEC.BAT", EXEC_BATCH.format(prog=prog))
    return n


def _wait_started(n, timeout=BOOT):
    deadline = time.time() + timeout
    while not os.path.exists(n.started):
        check(time.time() < deadline, "the native program was never started")
        check(n.host.poll() is None, "the host ended before the exec request")
        time.sleep(0.05)
    time.sleep(0.3)


def _flowing(n, action, size=4 << 20):
    """Starts data both ways through the echo door and runs action once
    64 KiB have come back."""
    n.recv_until(BANNER, BOOT)
    got = node_pump(n, pattern("flow", size), size, 120, after=65536, then=action)
    check(len(got) >= 65536, f"only {len(got)} bytes came back before the fault")


def _hostfinished(n, since, carrier):
    rc = wait_exit(n.host, max(0.1, since + HOST_END - time.time()))
    check(rc is not None, f"the host still runs {HOST_END}s after the fault")
    check(rc == 0, f"the host ended with {rc}")
    hostend_ok(n, carrier)


def _dos_ended(n, since, codes, bound=DOS_LINKLOSS):
    rc = wait_exit(n.vdm, max(0.1, since + bound - time.time()))
    check(rc is not None, f"the DOS session still runs {bound}s after the fault")
    check(rc in codes, f"the DOS session ended with {rc}, expected one of {codes}")
    return rc


# ---- the caller hangs up ------------------------------------------------------------------

def hangup(base, nodes, moment):
    if moment == "exec":
        # the native program owns the line while it runs and ends when it closes
        n = _execnode(base, nodes, 'n=$(expr "$1" + 0)\neval "exec cat <&$n" >/dev/null')
    else:
        n = _echonode(base, nodes)
    n.start_host()
    if moment == "connect":
        # gone while the DOS session is still starting
        n.hangup()
        t = time.time()
        n.start_dos("CALL RUN.BAT")
        # the host notices at its first look after the pipes are connected
        deadline = time.time() + BOOT
        while b"ZEMBSIG.01 connected" not in n.hostout():
            check(time.time() < deadline, "the pipes were never connected")
            check(n.host.poll() is None, "the host ended before the pipes were connected")
            time.sleep(0.05)
        _hostfinished(n, time.time(), carrier=True)
    else:
        n.start_dos("CALL RUN.BAT")
        if moment == "flow":
            box = {}
            _flowing(n, lambda: box.setdefault("t", (n.hangup(), time.time())[1]))
            t = box["t"]
        else:
            _wait_started(n)
            n.hangup()
            t = time.time()
        _hostfinished(n, t, carrier=True)
    _dos_ended(n, t, (2, 255))
    if moment == "exec":
        check(b"Zembport: Carrier lost" in n.read("PORT.TXT") or n.vdm.returncode == 255,
              "the door did not see the carrier drop")
    return Result(True, _finish(nodes, t, DOS_LINKLOSS))


# ---- the host is killed ---------------------------------------------------------------------

def hostkill(base, nodes, moment):
    if moment == "exec":
        n = _execnode(base, nodes, "sleep 6")
    else:
        n = _echonode(base, nodes)
    if moment == "keepsrunning":
        # the door does not end when the link is lost: ZEMBPORT restarts the
        # DOS machine (INT 19h) 540 ticks later
        n.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR WAITCD 300\n")
        n.start_host()
        n.start_dos("CALL RUN.BAT")
        n.recv_until(b"waits for the carrier", BOOT)
        os.killpg(n.host.pid, signal.SIGKILL)
        t = time.time()
        _dos_ended(n, t, (255,))
        took = time.time() - t
        check(25 < took, f"the session ended {took:.1f}s after the link loss, before 540 ticks")
        return Result(True, _finish(nodes, t, 5))
    if moment == "connect":
        # the host dies before the DOS side has opened its pipes: the DOS
        # side waits out its retries and reports the time-out
        n.start_host()
        os.killpg(n.host.pid, signal.SIGKILL)
        t = time.time()
        n.start_dos("CALL RUN.BAT")
        _dos_ended(n, t, (3,), bound=DOS_LINKLOSS + BOOT)
        check(b"Timeout on Pipe" in n.read("PORT.TXT"), "no time-out reported")
        return Result(True, _finish(nodes, t, 5))
    n.start_host()
    n.start_dos("CALL RUN.BAT")
    if moment == "flow":
        box = {}
        _flowing(n, lambda: box.setdefault("t", (os.killpg(n.host.pid, signal.SIGKILL), time.time())[1]))
        t = box["t"]
    else:
        _wait_started(n)
        os.killpg(n.vdm.pid, 0)  # the session is there
        # the host alone dies; its native program is left to end by itself
        os.kill(n.host.pid, signal.SIGKILL)
        t = time.time()
    # the native program still runs, but it holds no end of the link: the
    # DOS side sees the link go at once
    _dos_ended(n, t, (2, 255), bound=DOS_LINKLOSS if moment != "exec" else 4)
    port = n.read("PORT.TXT")
    if n.vdm.returncode == 2:
        check(b"Zembport: Carrier lost" in port, f"no carrier loss reported: {port[-200:]!r}")
    return Result(True, _finish(nodes, t, DOS_LINKLOSS))


# ---- the DOS session is killed -----------------------------------------------------------

def doskill(base, nodes, moment):
    if moment == "exec":
        n = _execnode(base, nodes, "sleep 3")
    else:
        n = _echonode(base, nodes)
    if moment == "connect":
        # the session dies before it opened the pipes: the host waits out
        # its connect budget, logs the time-out and gives the line back
        n.start_dos("CALL RUN.BAT")
        os.killpg(n.vdm.pid, signal.SIGKILL)
        n.vdm.wait(10)
        t = time.time()
        n.start_host(line="pty")
        rc = wait_exit(n.host, 50)
        check(rc == 0, f"host: {rc}")
        check(any(b"Timeout-Error" in l for l in n.loglines()), "no time-out logged")
        hostend_ok(n, carrier=False)
    else:
        n.start_host(line="pty")
        n.start_dos("CALL RUN.BAT")
        if moment == "flow":
            box = {}
            _flowing(n, lambda: box.setdefault("t", (os.killpg(n.vdm.pid, signal.SIGKILL), time.time())[1]))
            t = box["t"]
            bound = HOST_END
        else:
            _wait_started(n)
            os.killpg(n.vdm.pid, signal.SIGKILL)
            t = time.time()
            # the watcher is held while the native program runs (3 s)
            bound = 3 + HOST_END
        rc = wait_exit(n.host, max(0.1, t + bound - time.time()))
        check(rc is not None, f"the host still runs {bound}s after the DOS session died")
        check(rc == 0, f"host: {rc}")
        check(any(l.startswith(SIGNAL_BROKEN) for l in n.loglines()), "no broken signal pipe logged")
        hostend_ok(n, carrier=False)
    check(n.linesettings() == n.saved, "the line did not get its saved settings back")
    return Result(True, _finish(nodes, t, 5))


# ---- the door ends while the caller sends -------------------------------------------------

def doorend(base, nodes, how, rate=None):
    """rate: the caller's line takes no more than that many bytes a second,
    so the door's last output is still on its way when the door ends."""
    n = Node(base, "01")
    nodes.append(n)
    flood = pattern("flood", 8 << 20)
    if how == "pattern":
        total = 300000
        n.write("RUN.BAT", f"@ECHO OFF\nZEMBPORT 01 FOSSDOOR PATTERN {total} BLOCK > PORT.TXT\n")
        expected = bytes(k % 256 for k in range(total))
        send = flood
    else:
        body = pattern("echo", 300000)
        n.write("RUN.BAT", ECHO_DOOR.format(node="01"))
        expected = body + ENDTEXT
        # the caller goes on sending after the end text
        send = expected + flood
    n.start_host()
    n.start_dos("CALL RUN.BAT")
    n.recv_until(BANNER, BOOT)
    t = time.time()
    # reads until the host ends the line
    got = node_pump(n, send, 1 << 40, 120, rate=rate)
    lost = lost_bytes(expected, got)
    rc = wait_exit(n.vdm, 30)
    check(rc == 0, f"DOS session: {rc}")
    rc = wait_exit(n.host, 10)
    check(rc == 0, f"host: {rc}")
    hostend_ok(n, carrier=False)
    took = _finish(nodes, t, 30)
    return Result(lost == 0, took, lost, f"{len(got)} bytes came, {lost} lost" if lost else "")


SCENARIOS = [
    # name, function, arguments, quick (part of make test)
    ("load 4 nodes x 256 KiB", load, (4, 256 << 10), True),
    ("load 16 nodes x 1 MiB", load, (16, 1 << 20), False),
    ("hangup before connect", hangup, ("connect",), True),
    ("hangup while data flows", hangup, ("flow",), True),
    ("hangup during exec", hangup, ("exec",), True),
    ("host killed before connect", hostkill, ("connect",), False),
    ("host killed while data flows", hostkill, ("flow",), True),
    ("host killed during exec", hostkill, ("exec",), True),
    ("host killed, door keeps running", hostkill, ("keepsrunning",), False),
    ("DOS killed before connect", doskill, ("connect",), False),
    ("DOS killed while data flows", doskill, ("flow",), True),
    ("DOS killed during exec", doskill, ("exec",), True),
    ("door ends (pattern) while caller sends", doorend, ("pattern",), True),
    ("door ends (echo) while caller sends", doorend, ("echo",), True),
    ("door ends, slow line (40 KB/s)", doorend, ("pattern", 40000), True),
]
