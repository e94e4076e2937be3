"""Helpers for the launcher's end-to-end tests: build/zembnode on free
loopback ports with real zembhost, zembvdm and doors behind it, telnet-like
callers on plain sockets, and a look at the process table for what a run
left behind."""
import os
import re
import socket
import subprocess
import threading

import pyte

from zembtest import LineReader, built, wait_for

IAC = 0xFF


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def strip_telnet(data):
    """The caller's bytes without the host's telnet negotiation (IAC verb
    option triples; the doors here send no FFh bytes)."""
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] == IAC and i + 1 < len(data) and data[i + 1] == IAC:
            out.append(IAC)
            i += 2
        elif data[i] == IAC:
            i += 3
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


class Launcher:
    """build/zembnode in its own process group; its output lines collected."""

    def __init__(self, procs, workdir, *extra):
        self.port = free_port()
        self.screenport = free_port()
        self.log = os.path.join(workdir, "ZEMBHOST.LOG")
        self.lines = []
        self.lock = threading.Lock()
        self.proc = procs.start(
            [built("zembnode"), "--listen", "127.0.0.1:%d" % self.port,
             "--screen-listen", "127.0.0.1:%d" % self.screenport, "--log", self.log] + list(extra),
            cwd=workdir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT)
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_line(r"Ctrl\+C ends", 15)

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.decode(errors="replace").rstrip("\n"))

    def output(self):
        with self.lock:
            return list(self.lines)

    def wait_line(self, pattern, timeout):
        """Waits for an output line matching pattern; returns its match."""
        def found():
            for line in self.output():
                m = re.search(pattern, line)
                if m:
                    return m
            return None
        try:
            return wait_for(found, timeout, "launcher line /%s/" % pattern)
        except AssertionError:
            raise AssertionError("no line /%s/ in:\n%s" % (pattern, "\n".join(self.output())))

    def call(self, screen=False):
        """Connects a caller; returns it once the launcher has given it a node."""
        before = len(self.output())
        c = Caller(self.screenport if screen else self.port)
        def started():
            for line in self.output()[before:]:
                m = re.search(r"node (\d\d): \w+ door for caller 127\.0\.0\.1:%d" % c.localport, line)
                if m:
                    return m.group(1)
            return None
        c.nodeid = wait_for(started, 10, "a node for the caller")
        return c


class Caller(LineReader):
    """A caller's socket; a thread collects what arrives."""

    def __init__(self, port):
        super().__init__(socket.create_connection(("127.0.0.1", port), timeout=5))
        self.localport = self.sock.getsockname()[1]
        self.nodeid = None

    def text(self):
        return strip_telnet(self.received())

    def shown(self):
        """What the caller's terminal shows: a screen door sends only the
        cells that changed since its last look, so a title the door was
        still writing may arrive in two pieces; on the screen it is whole."""
        screen = pyte.Screen(80, 25)
        pyte.Stream(screen).feed(self.text().decode("cp437"))
        return "\n".join(screen.display)

    def wait_text(self, what, timeout):
        """Waits until what has arrived in one piece or stands on the screen."""
        def seen():
            return what in self.text() or what.decode("cp437") in self.shown()
        try:
            return wait_for(seen, timeout, "%r from the door" % what)
        except AssertionError as e:
            raise AssertionError("%s; the caller had %r%s" % (
                e, self.text()[-400:], " and the line is closed" if self.closed else ""))

    def hangup(self):
        # shutdown first: a close alone does not end a connection that the
        # reading thread is still blocked on
        self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()


def run_processes(pipedir):
    """Processes whose environment names this run's pipe directory: every
    host, DOS session and DOSBox the run started (their children inherit it)."""
    mark = ("ZEMB_PIPEDIR=" + pipedir).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            with open("/proc/%s/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if mark in env and state != "Z":
            found.append((int(pid), cmd))
    return found

