#!/usr/bin/python3
"""ZEMBDOOR's figures: bytes sent for a full redraw and for a one-cell change
and the time of a pass (native build on the simulated machine), the host CPU
share of a node whose screen door waits for a key, and the conventional
memory ZEMBDOOR holds while the door runs."""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from zembtest import recv_for  # noqa: E402
NODE = "B1"
HZ = os.sysconf("SC_CLK_TCK")


def group_cpu(pgids):
    """CPU seconds used so far by every process in the given process groups."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) in pgids:
            total += int(fields[11]) + int(fields[12])
    return total / HZ


def start_node(workdir, dosargs, env):
    doordir = os.path.join(workdir, "door")
    os.makedirs(doordir, exist_ok=True)
    caller, hostend = socket.socketpair()
    host = subprocess.Popen([os.path.join(BUILD, "zembhost"), NODE, str(hostend.fileno())],
                            cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            pass_fds=(hostend.fileno(),), start_new_session=True)
    hostend.close()
    vdm = start_vdm(doordir, dosargs, env)
    return caller, host, vdm, doordir


def start_vdm(doordir, args, env):
    return subprocess.Popen([os.path.join(BUILD, "zembvdm"), "--dir", doordir, "--"] + args,
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def end(*procs):
    for p in procs:
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        p.wait(timeout=10)


def idle_cpu(workdir, env, mode, seconds=20):
    caller, host, vdm, _ = start_node(workdir, ["ZEMBDOOR", NODE, "SCRTEST", mode, "1"], env)
    try:
        recv_for(caller, 6)  # start-up and the first screen
        pg = {host.pid, vdm.pid}
        c0, t0 = group_cpu(pg), time.time()
        recv_for(caller, seconds)
        c1, t1 = group_cpu(pg), time.time()
        caller.sendall(b"x")
        vdm.wait(timeout=30)
        return 100.0 * (c1 - c0) / (t1 - t0)
    finally:
        end(host, vdm)
        caller.close()


def alone_cpu(workdir, env, mode, seconds=10):
    """The same door in a DOS session of its own, without ZEMBDOOR or host."""
    doordir = os.path.join(workdir, "alone")
    os.makedirs(doordir, exist_ok=True)
    vdm = start_vdm(doordir, ["SCRTEST", mode, "1"], env)
    try:
        time.sleep(4)
        c0, t0 = group_cpu({vdm.pid}), time.time()
        time.sleep(seconds)
        c1, t1 = group_cpu({vdm.pid}), time.time()
        return 100.0 * (c1 - c0) / (t1 - t0)
    finally:
        end(vdm)


def free_conventional(text):
    m = re.search(r"(\d+)\s*K[^\n]*free conventional", text)
    return int(m.group(1)) if m else None


def memory_held(workdir, env):
    """Free conventional memory seen by MEM run through the command
    interpreter, without and under ZEMBDOOR."""
    os.makedirs(os.path.join(workdir, "door"), exist_ok=True)
    plain = start_vdm(os.path.join(workdir, "door"), ["Z:\\COMMAND.COM", "/C", "MEM", ">", "PLAIN.TXT"], env)
    plain.wait(timeout=60)
    caller, host, vdm, door = start_node(workdir, ["ZEMBDOOR", NODE, "MEM", ">", "DOOR.TXT"], env)
    try:
        recv_for(caller, 1)
        vdm.wait(timeout=60)
    finally:
        end(host, vdm)
        caller.close()
    found = []
    for name in ("PLAIN.TXT", "DOOR.TXT"):
        try:
            with open(os.path.join(door, name), encoding="cp437") as f:
                found.append(free_conventional(f.read()))
        except OSError:
            found.append(None)
    return found


def program_block():
    """Bytes ZEMBDOOR keeps of its own block with the default row limit:
    PSP, image, data, stack, then the heap (24-row shadow and the two
    buffers of DOS's swappable data area as DOSBox sizes it)."""
    path = os.path.join(BUILD, "door", "dos_ZEMBDOOR", "ZEMBDOOR.map")
    try:
        with open(path) as f:
            m = re.search(r"0x([0-9a-f]+)\s+__heap_start = \.", f.read())
    except OSError:
        return None
    return int(m.group(1), 16) + 24 * 160 + 0x80 + 0x1A if m else None


def main():
    print("== ZEMBDOOR encoder (native, simulated machine)")
    sys.stdout.flush()
    subprocess.run([os.path.join(BUILD, "door_passbench")], check=True)
    with tempfile.TemporaryDirectory(prefix="zemb-doorbench-") as workdir:
        env = dict(os.environ)
        env["ZEMB_PIPEDIR"] = os.path.join(workdir, "pipes")
        os.makedirs(env["ZEMB_PIPEDIR"], mode=0o700)
        print("== ZEMBDOOR node, screen door waiting for a key (zembhost + DOS session)")
        for mode, how in (("KEYS", "inside INT 16h"), ("KEYSIDLE", "with the idle request")):
            cpu = idle_cpu(workdir, env, mode)
            alone = alone_cpu(workdir, env, mode)
            print(f"door waiting {how}: {cpu:.2f}% of one core (goal < 3%); "
                  f"the same door without ZEMBDOOR: {alone:.2f}%")
        a, b = memory_held(workdir, env)
        if a is not None and b is not None:
            print(f"free conventional memory: {a}K without ZEMBDOOR, {b}K under it: "
                  f"ZEMBDOOR holds {a - b}K (goal <= 24K)")
        else:
            print("free conventional memory: could not read MEM's output")
        kept = program_block()
        if kept:
            print(f"ZEMBDOOR's own memory block while the door runs: {kept} bytes "
                  f"({(kept + 15) // 16} paragraphs; the environment block comes on top)")


if __name__ == "__main__":
    main()
