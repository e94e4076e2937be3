#!/usr/bin/python3
"""Throughput of zembhost against socat.

Moves SIZE bytes (default 64 MiB) each way, in several rounds, through zembhost between a
socketpair COM handle and a client on the node's data pipe, then the same
through socat between equivalent endpoints (the same kind of socketpair end
and a Unix-domain socket), and prints MB/s per direction, the
zembhost/socat ratio and the relay's CPU seconds per MiB."""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from zembtest import connect_unix  # noqa: E402
CHUNK = 65536


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / tick


def transfer(src, dst, size, pid):
    """Sends size bytes into src and reads them from dst; returns seconds and
    the relay's CPU seconds."""
    block = bytes(range(256)) * (CHUNK // 256)
    err = []

    def send():
        try:
            left = size
            while left:
                n = min(left, CHUNK)
                src.sendall(block[:n])
                left -= n
        except OSError as e:
            err.append(e)

    buf = bytearray(CHUNK)
    view = memoryview(buf)
    cpu0 = cpu_seconds(pid)
    t0 = time.perf_counter()
    t = threading.Thread(target=send)
    t.start()
    got = 0
    dst.settimeout(30)
    while got < size:
        n = dst.recv_into(view, min(CHUNK, size - got))
        if n == 0:
            raise RuntimeError(f"stream ended after {got} bytes")
        got += n
    elapsed = time.perf_counter() - t0
    cpu = cpu_seconds(pid) - cpu0
    t.join()
    if err:
        raise err[0]
    return elapsed, cpu


ROUNDS = 3


def rounds(caller, data, size, pid):
    """ROUNDS transfers each way, alternating; the median time of each
    direction and the CPU seconds of all its rounds per round."""
    ups, downs = [], []
    for _ in range(ROUNDS):
        ups.append(transfer(caller, data, size, pid))
        downs.append(transfer(data, caller, size, pid))

    def summary(runs):
        times = sorted(t for t, _ in runs)
        return times[len(times) // 2], sum(c for _, c in runs) / len(runs)
    return summary(ups), summary(downs)


def run_zembhost(size, work):
    pipedir = os.path.join(work, "pipes")
    os.mkdir(pipedir, 0o700)
    env = dict(os.environ, ZEMB_PIPEDIR=pipedir)
    caller, hostend = socket.socketpair()
    p = subprocess.Popen([os.path.join(ROOT, "build", "zembhost"), "01", str(hostend.fileno()),
                          "-log="], cwd=work, env=env, pass_fds=(hostend.fileno(),),
                         stdout=subprocess.DEVNULL, start_new_session=True)
    hostend.close()
    try:
        data = connect_unix(os.path.join(pipedir, "ZEMBOUT.01"), 10)
        sig = connect_unix(os.path.join(pipedir, "ZEMBSIG.01"), 10)
        data.settimeout(10)
        for _ in range(2):  # the two flag-file paths
            n = data.recv(1)[0]
            while n:
                n -= len(data.recv(n))
        up, down = rounds(caller, data, size, p.pid)
        sig.sendall(b"\x02")
        p.wait(10)
        return up, down
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def run_socat(size, work):
    path = os.path.join(work, "socat.sock")
    caller, relayend = socket.socketpair()
    p = subprocess.Popen(["socat", f"FD:{relayend.fileno()}", f"UNIX-LISTEN:{path}"],
                         pass_fds=(relayend.fileno(),), start_new_session=True)
    relayend.close()
    try:
        data = connect_unix(path, 10)
        return rounds(caller, data, size, p.pid)
    finally:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mib", type=int, default=64)
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()
    global ROUNDS
    ROUNDS = max(1, args.rounds)
    size = args.mib << 20
    if not shutil.which("socat"):
        sys.exit("socat is missing (scripts/install-deps.sh test)")
    work = tempfile.mkdtemp(prefix="zemb-bench-")
    try:
        zh = run_zembhost(size, work)
        so = run_socat(size, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    mb = size / 1e6
    print(f"host throughput, {args.mib} MiB each way, median of {ROUNDS} rounds "
          f"(MB/s = 10^6 bytes/s)")
    print(f"{'direction':<22}{'zembhost MB/s':>14}{'socat MB/s':>12}{'ratio':>8}"
          f"{'zembhost CPU s/MiB':>20}{'socat CPU s/MiB':>17}")
    for name, (zt, zc), (st, sc) in (("caller -> door (up)", zh[0], so[0]),
                                     ("door -> caller (down)", zh[1], so[1])):
        print(f"{name:<22}{mb / zt:>14.1f}{mb / st:>12.1f}{st / zt:>8.2f}"
              f"{zc / args.mib:>20.5f}{sc / args.mib:>17.5f}")


if __name__ == "__main__":
    main()
