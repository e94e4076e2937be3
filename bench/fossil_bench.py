#!/usr/bin/python3
"""ZEMBPORT benchmark: conventional memory held while the door runs, door to
caller throughput (19h block writes, 01h character writes), caller to door
keystroke round trips per speedy mode, and the CPU share of a node whose
door waits in 02h. Each figure is set beside DOSBox's own serial link at
115200 baud (about 11.5 KB/s), the usual way to bridge DOS doors today.

Runs real processes: a caller on a socketpair, build/zembhost and
build/zembvdm with ZEMBPORT and the sample door FOSSDOOR."""
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))
SERIAL_KBS = 115200 / 10 / 1024


class Node:
    def __init__(self, base, name):
        self.root = os.path.join(base, name)
        self.doordir = os.path.join(self.root, "c")
        os.makedirs(self.doordir)
        self.procs = []
        self.caller = None
        self.env = dict(os.environ)
        self.env.pop("COMSPEC", None)

    def write(self, name, text):
        with open(os.path.join(self.doordir, name), "wb") as f:
            f.write(text.replace("\n", "\r\n").encode())

    def read(self, name):
        with open(os.path.join(self.doordir, name), "rb") as f:
            return f.read()

    def start(self, argv, **kw):
        p = subprocess.Popen(argv, start_new_session=True, env=self.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def host(self, *args):
        self.caller, hostend = socket.socketpair()
        p = self.start([os.path.join(BUILD, "zembhost"), "01", str(hostend.fileno())] + list(args),
                       cwd=self.root, pass_fds=(hostend.fileno(),))
        hostend.close()
        return p

    def dos(self, cmdline):
        return self.start([os.path.join(BUILD, "zembvdm"), "--dir", self.doordir, "--"]
                          + cmdline.split(), cwd=self.root)

    def end(self):
        for p in self.procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, 9)
                except ProcessLookupError:
                    pass
            p.wait(timeout=10)
        if self.caller:
            self.caller.close()


def recv_until(sock, needle, timeout):
    sock.settimeout(0.2)
    buf = bytearray()
    deadline = time.time() + timeout
    while needle not in buf:
        if time.time() > deadline:
            raise RuntimeError(f"{needle!r} not seen")
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            raise RuntimeError("line closed")
        buf += chunk
    return bytes(buf)


def memory(base):
    """Memory a door is given, with and without ZEMBPORT in front (both
    through the command interpreter, as ZEMBPORT runs the door)."""
    n = Node(base, "mem")
    try:
        n.write("BARE.BAT", "@ECHO OFF\nCOMMAND /C FOSSDOOR MEM > BARE.TXT\n")
        n.dos("CALL BARE.BAT").wait(timeout=60)
        n.write("PORT.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR MEM > PORT.TXT\n")
        n.host()
        n.dos("CALL PORT.BAT").wait(timeout=60)
        # A .COM program is given the largest free block: its own block
        # is what the door can use.
        pat = rb"(\d+) bytes own block"
        bare = int(re.search(pat, n.read("BARE.TXT")).group(1))
        port = int(re.search(pat, n.read("PORT.TXT")).group(1))
        return bare, port
    finally:
        n.end()


def throughput(base, how, total):
    n = Node(base, "tp-" + how.lower())
    try:
        n.host()
        n.dos(f"ZEMBPORT -DYNAMIC 01 FOSSDOOR PATTERN {total} {how}")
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
    finally:
        n.end()


def latency(base, mode, samples=60):
    n = Node(base, "lat" + mode.replace("-", "_").lower())
    try:
        n.host()
        n.dos(f"ZEMBPORT {mode} 01 FOSSDOOR ECHOCHAR".replace("  ", " "))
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
    finally:
        n.end()


def cputicks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def children(pid):
    out = subprocess.run(["pgrep", "-s", str(pid)], capture_output=True, text=True).stdout
    return [int(x) for x in out.split()]


def idlecpu(base, seconds=10):
    n = Node(base, "idle")
    try:
        host = n.host()
        vdm = n.dos("ZEMBPORT 01 FOSSDOOR ECHOCHAR")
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
    finally:
        n.end()


def main():
    base = tempfile.mkdtemp(prefix="zemb-fossil-bench-")
    os.environ["ZEMB_PIPEDIR"] = os.path.join(base, "pipes")
    os.makedirs(os.environ["ZEMB_PIPEDIR"], mode=0o700)
    try:
        print("ZEMBPORT benchmark (DOSBox serial link at 115200 baud: about %.1f KiB/s)" % SERIAL_KBS)
        bare, port = memory(base)
        print(f"  memory: the door gets {bare} bytes bare, {port} bytes behind ZEMBPORT:"
              f" ZEMBPORT holds {bare - port} bytes ({(bare - port) / 1024:.1f} KiB)")
        for how, total in (("BLOCK", 2000000), ("CHAR", 200000)):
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
