#!/usr/bin/python3
"""ZEMBPORT benchmark: conventional memory held while the door runs, door to
caller throughput (19h block writes, 01h character writes), caller to door
keystroke round trips per speedy mode, and the CPU share of a node whose
door waits in 02h. Each figure is set beside DOSBox's own serial link at
115200 baud (about 11.5 KB/s), the usual way to bridge DOS doors today.

Runs real processes: a caller on a socketpair, build/zembhost and
build/zembvdm with ZEMBPORT and the sample door FOSSDOOR."""
import contextlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests"), os.path.join(ROOT, "tests", "fossil")]
from zembtest import Procs  # noqa: E402
from fossilhelpers import Node, recv_until  # noqa: E402

SERIAL_KBS = 115200 / 10 / 1024


@contextlib.contextmanager
def node(base, name):
    """One node of the ZEMBPORT tests (door directory, host, DOS session),
    ended with everything it started."""
    procs = Procs()
    n = Node(procs, os.path.join(base, name))
    try:
        yield n
    finally:
        procs.end_all()
        if n.caller:
            n.caller.close()


def memory(base):
    """Memory a door is given, with and without ZEMBPORT in front (both
    through the command interpreter, as ZEMBPORT runs the door)."""
    with node(base, "mem") as n:
        n.write("BARE.BAT", "@ECHO OFF\nCOMMAND /C FOSSDOOR MEM > BARE.TXT\n")
        n.start_dos("CALL BARE.BAT").wait(timeout=60)
        n.write("PORT.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR MEM > PORT.TXT\n")
        n.start_host()
        n.start_dos("CALL PORT.BAT").wait(timeout=60)
        # A .COM program is given the largest free block: its own block
        # is what the door can use.
        pat = rb"(\d+) bytes own block"
        bare = int(re.search(pat, n.read("BARE.TXT")).group(1))
        port = int(re.search(pat, n.read("PORT.TXT")).group(1))
        return bare, port


def throughput(base, how, total):
    with node(base, "tp-" + how.lower()) as n:
        n.start_host()
        n.start_dos(f"ZEMBPORT -DYNAMIC 01 FOSSDOOR PATTERN {total} {how}")
        recv_until(n.caller, b"ZEMBPORT v0.5rev1", 60)
        n.caller.settimeout(30)
        got = 0
        start = None
        while got < total:
            chunk = n.caller.recv(65536)
            if not chunk:
                break
            if start is None:
                start = time.time()
            got += len(chunk)
        took = time.time() - start
        return got / 1024 / took


def latency(base, mode, samples=60):
    with node(base, "lat" + mode.replace("-", "_").lower()) as n:
        n.start_host()
        n.start_dos(f"ZEMBPORT {mode} 01 FOSSDOOR ECHOCHAR".replace("  ", " "))
        recv_until(n.caller, b"ZEMBPORT v0.5rev1", 60)
        time.sleep(1)
        n.caller.settimeout(10)
        times = []
        for i in range(samples):
            b = bytes([ord("a") + i % 26])
            t0 = time.time()
            n.caller.sendall(b)
            while n.caller.recv(1) != b:
                pass
            times.append((time.time() - t0) * 1000)
            time.sleep(0.05)
        times.sort()
        return statistics.median(times), times[int(len(times) * 0.99) - 1]


def cputicks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def children(pid):
    out = subprocess.run(["pgrep", "-s", str(pid)], capture_output=True, text=True).stdout
    return [int(x) for x in out.split()]


def idlecpu(base, seconds=10):
    with node(base, "idle") as n:
        host = n.start_host()
        vdm = n.start_dos("ZEMBPORT 01 FOSSDOOR ECHOCHAR")
        recv_until(n.caller, b"ZEMBPORT v0.5rev1", 60)
        time.sleep(2)
        session = children(vdm.pid)
        hz = os.sysconf("SC_CLK_TCK")
        h0 = cputicks(host.pid)
        d0 = sum(cputicks(p) for p in session)
        time.sleep(seconds)
        h1 = cputicks(host.pid)
        d1 = sum(cputicks(p) for p in session)
        return 100 * (h1 - h0) / hz / seconds, 100 * (d1 - d0) / hz / seconds


def main():
    base = tempfile.mkdtemp(prefix="zemb-fossil-bench-")
    os.environ["ZEMB_PIPEDIR"] = os.path.join(base, "pipes")
    os.makedirs(os.environ["ZEMB_PIPEDIR"], mode=0o700)
    try:
        print("ZEMBPORT benchmark (DOSBox serial link at 115200 baud: about %.1f KiB/s)" % SERIAL_KBS)
        bare, port = memory(base)
        print(f"  memory: the door gets {bare} bytes bare, {port} bytes behind ZEMBPORT:"
              f" ZEMBPORT holds {bare - port} bytes ({(bare - port) / 1024:.1f} KiB)")
        for how, total in (("BLOCK", 20000000), ("CHAR", 200000)):
            kbs = throughput(base, how, total)
            print(f"  door to caller, {how.lower()} writes: {kbs:.1f} KiB/s"
                  f" ({kbs / SERIAL_KBS:.1f} x the serial link)")
        for mode in ("", "-FAST", "-DYNAMIC", "-NONE"):
            med, p99 = latency(base, mode)
            print(f"  keystroke echo round trip {mode or 'default'}: median {med:.1f} ms,"
                  f" 99th percentile {p99:.1f} ms (serial byte time {1000 / (SERIAL_KBS * 1024):.2f} ms)")
        hostcpu, doscpu = idlecpu(base)
        print(f"  door waiting in 02h: zembhost {hostcpu:.1f}% of a core, DOS session {doscpu:.1f}%")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
