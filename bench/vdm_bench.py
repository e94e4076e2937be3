#!/usr/bin/python3
"""Benchmark of the DOS session (zembvdm): pipe throughput each way and the
one-byte round trip, next to DOSBox's own serial nullmodem link at 115200
baud, the host CPU share of a session that idles on the idle request, and of one
whose program waits for a key in the BIOS or DOS (INT 16h, INT 21h).

Run from the repository after make: bench/vdm_bench.py (or bench/run.sh).
"""
import glob
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))
ZEMBVDM = os.path.join(BUILD, "zembvdm")
DOSBOX = os.path.join(BUILD, "dosbox")
PIPE_BYTES = 16 << 20
SERIAL_BYTES = 32768
ROUNDS = 200
SERIAL_ROUNDS = 50
IDLE_SECONDS = 5.0
WAIT = 60


def assemble(dest):
    incdir = os.path.join(ROOT, "tests", "vdm", "dos") + "/"
    for src in glob.glob(os.path.join(ROOT, "bench", "vdm_dos", "*.asm")) + \
            glob.glob(os.path.join(incdir, "pipeecho.asm")) + \
            glob.glob(os.path.join(incdir, "keywait.asm")):
        name = os.path.splitext(os.path.basename(src))[0].upper() + ".COM"
        subprocess.run(["nasm", "-f", "bin", "-I", incdir, "-o", os.path.join(dest, name), src],
                       check=True)


class Run:
    """Sessions and sockets of one benchmark run, all ended at its end."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="zemb-vdmbench-")
        self.progs = os.path.join(self.tmp, "door")
        self.pipes = os.path.join(self.tmp, "pipes")
        os.mkdir(self.progs)
        os.mkdir(self.pipes, 0o700)
        assemble(self.progs)
        self.procs = []

    def zembvdm(self, command):
        env = dict(os.environ, ZEMB_PIPEDIR=self.pipes)
        p = subprocess.Popen([ZEMBVDM, "--dir", self.progs, "--", command], env=env,
                             start_new_session=True, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def dosbox_with_serial(self, command, port):
        """A second kind of session: DOSBox with COM1 as a nullmodem client."""
        conf = subprocess.run([ZEMBVDM, "--dir", self.progs, "--print-config", "--", command],
                              env=dict(os.environ, ZEMB_PIPEDIR=self.pipes), check=True,
                              capture_output=True, text=True).stdout
        conf = conf.replace("serial1=disabled",
                            f"serial1=nullmodem server:127.0.0.1 port:{port} transparent:1")
        path = os.path.join(self.tmp, f"serial-{port}.conf")
        with open(path, "w") as f:
            f.write(conf)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.tmp)
        p = subprocess.Popen([DOSBOX, "-conf", path], env=env, cwd=self.tmp, start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def listen(self, name):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(os.path.join(self.pipes, name))
        s.listen(1)
        s.settimeout(WAIT)
        return s

    def end(self):
        for p in self.procs:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in self.procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


def recvexact(conn, n):
    got = bytearray()
    while len(got) < n:
        chunk = conn.recv(min(1 << 20, n - len(got)))
        if not chunk:
            raise RuntimeError(f"peer closed after {len(got)} of {n} bytes")
        got += chunk
    return bytes(got)


def drain(conn, n):
    """Reads n bytes and drops them, into one reused buffer: keeping them
    (joined pieces, or one large buffer touched for the first time) held
    the reader below what the DOS side sends."""
    buf = memoryview(bytearray(1 << 20))
    have = 0
    while have < n:
        k = conn.recv_into(buf, min(len(buf), n - have))
        if not k:
            raise RuntimeError(f"peer closed after {have} of {n} bytes")
        have += k


def pipe_to_dos(run):
    lst = run.listen("SINK")
    p = run.zembvdm("SINK")
    conn, _ = lst.accept()
    conn.settimeout(WAIT)
    data = os.urandom(1 << 20)
    t0 = time.monotonic()
    for _ in range(PIPE_BYTES // len(data)):
        conn.sendall(data)
    conn.shutdown(socket.SHUT_WR)
    assert recvexact(conn, 1) == b"D"
    t = time.monotonic() - t0
    conn.close()
    p.wait(timeout=WAIT)
    return PIPE_BYTES / t / (1 << 20)


def pipe_from_dos(run):
    lst = run.listen("SOURCE")
    p = run.zembvdm("SOURCE")
    conn, _ = lst.accept()
    conn.settimeout(WAIT)
    recvexact(conn, 1)
    t0 = time.monotonic()
    drain(conn, PIPE_BYTES)
    t = time.monotonic() - t0
    conn.close()
    p.wait(timeout=WAIT)
    return PIPE_BYTES / t / (1 << 20)


def pipe_round_trip(run):
    lst = run.listen("ECHO")
    p = run.zembvdm("PIPEECHO")
    conn, _ = lst.accept()
    conn.settimeout(WAIT)
    times = []
    for i in range(ROUNDS):
        b = bytes([i & 0xFF])
        t0 = time.monotonic()
        conn.sendall(b)
        assert recvexact(conn, 1) == b
        times.append(time.monotonic() - t0)
    conn.close()
    p.wait(timeout=WAIT)
    return statistics.median(times) * 1000


def tcp_listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    s.settimeout(WAIT)
    return s


def serial_from_dos(run):
    lst = tcp_listener()
    run.dosbox_with_serial("SERIAL S", lst.getsockname()[1])
    conn, _ = lst.accept()
    conn.settimeout(WAIT)
    recvexact(conn, 1)
    t0 = time.monotonic()
    recvexact(conn, SERIAL_BYTES - 1)
    t = time.monotonic() - t0
    conn.close()
    return (SERIAL_BYTES - 1) / t / (1 << 20)


def serial_round_trip(run):
    lst = tcp_listener()
    run.dosbox_with_serial("SERIAL E", lst.getsockname()[1])
    conn, _ = lst.accept()
    conn.settimeout(WAIT)
    time.sleep(1.0)        # let the program set up the UART first
    times = []
    for i in range(SERIAL_ROUNDS):
        b = bytes([0x41 + i % 26])
        t0 = time.monotonic()
        conn.sendall(b)
        assert recvexact(conn, 1) == b
        times.append(time.monotonic() - t0)
    conn.close()
    return statistics.median(times) * 1000


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(x) for x in f.read().split()]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_cpu(run):
    lst = run.listen("IDLELOOP")
    p = run.zembvdm("IDLELOOP")
    conn, _ = lst.accept()
    dosbox = children(p.pid)[0]
    time.sleep(1.0)        # past start-up
    c0, t0 = cpu_seconds(dosbox), time.monotonic()
    time.sleep(IDLE_SECONDS)
    c1, t1 = cpu_seconds(dosbox), time.monotonic()
    conn.sendall(b"x")
    p.wait(timeout=WAIT)
    conn.close()
    return (c1 - c0) / (t1 - t0) * 100


# KEYWAIT's kinds of wait (see tests/vdm/dos/keywait.asm).
KEY_WAITS = (("A", "INT 16h 00h"), ("C", "INT 16h 01h loop"), ("E", "INT 21h 08h"),
             ("G", "INT 21h 0Bh loop"))


def keywait_cpu(run, mode):
    """Host CPU of a session whose program waits for a key that its own timer
    handler brings after 110 ticks (about 6 s)."""
    lst = run.listen("KEYWAIT")
    p = run.zembvdm(f"KEYWAIT {mode}110")
    conn, _ = lst.accept()
    conn.settimeout(WAIT)
    dosbox = children(p.pid)[0]
    assert recvexact(conn, 1) == b"G"
    time.sleep(0.5)
    c0, t0 = cpu_seconds(dosbox), time.monotonic()
    time.sleep(IDLE_SECONDS)
    c1, t1 = cpu_seconds(dosbox), time.monotonic()
    recvexact(conn, 4)
    p.wait(timeout=WAIT)
    conn.close()
    lst.close()
    os.unlink(os.path.join(run.pipes, "KEYWAIT"))      # free for the next kind
    return (c1 - c0) / (t1 - t0) * 100


def main():
    for f in (ZEMBVDM, DOSBOX):
        if not os.path.exists(f):
            sys.exit(f"vdm_bench: {f} is not built (run make)")
    run = Run()
    try:
        to_dos = pipe_to_dos(run)
        from_dos = pipe_from_dos(run)
        rtt = pipe_round_trip(run)
        ser_from = serial_from_dos(run)
        ser_rtt = serial_round_trip(run)
        idle = idle_cpu(run)
        waits = [(how, keywait_cpu(run, mode)) for mode, how in KEY_WAITS]
    finally:
        run.end()
    print("DOS session (zembvdm) benchmark")
    print(f"  pipe host->DOS          {to_dos:10.2f} MiB/s   ({PIPE_BYTES >> 20} MiB)")
    print(f"  pipe DOS->host          {from_dos:10.2f} MiB/s   ({PIPE_BYTES >> 20} MiB)")
    print(f"  serial DOS->host        {ser_from * 1024:10.2f} KiB/s   (nullmodem, 115200 baud, {SERIAL_BYTES} bytes)")
    print(f"  speed-up pipe/serial    {min(to_dos, from_dos) / ser_from:10.0f} x      (goal >= 100)")
    print(f"  round trip, 1 byte      {rtt:10.3f} ms pipe, {ser_rtt:.3f} ms serial (median)")
    print(f"  idle session host CPU   {idle:10.2f} %      of one core (goal < 3)")
    for how, cpu in waits:
        print(f"  key wait, {how:17s}{cpu:9.2f} %      of one core (goal < 3)")


if __name__ == "__main__":
    main()
