"""Helpers for ZEMBDOOR's end-to-end tests: a caller on a socketpair,
zembhost, and zembvdm running ZEMBDOOR with the test door SCRTEST, all real
processes.  The caller's byte stream goes into a real terminal emulator
(pyte), which the tests compare with the video memory dumps of the door."""
import os
import socket
import subprocess
import time

import pyte

from zembtest import LineReader, built, wait_for  # noqa: F401 (used here and by the tests)


NODE = "D1"

# PC colour number -> pyte's colour names (ANSI 30-37 / 40-47 order differs).
PCCOLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


class Caller(LineReader):
    """The caller's end of the COM line: collects everything the host sends
    and replays it on an 80x25 terminal."""

    def __init__(self, sock):
        super().__init__(sock)
        self.fed = 0
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)

    def update(self):
        """Feeds what has arrived since the last call into the terminal."""
        with self.lock:
            new = bytes(self.data[self.fed:])
            self.fed = len(self.data)
        # the door's screen is code page 437; control bytes stay controls
        self.stream.feed(new.decode("cp437"))


# Control codes on the PC screen are glyphs; ZEMBDOOR sends them as printable
# characters of a similar shape, since a terminal would act on them.
CONTROLGLYPHS = " oo****.#o#mfdd*><|!PS_|^v><L-^v"


def cell_expected(word):
    b = word & 0xFF
    ch = CONTROLGLYPHS[b] if b < 0x20 else "^" if b == 0x7F else bytes([b]).decode("cp437")
    attr = word >> 8
    return ch, PCCOLOURS[attr & 7], PCCOLOURS[(attr >> 4) & 7], bool(attr & 8)


def cell_seen(screen, row, col):
    c = screen.buffer[row][col]
    fg = "white" if c.fg == "default" else c.fg
    bg = "black" if c.bg == "default" else c.bg
    return c.data, fg, bg, c.bold


def differences(screen, dump, rows):
    """Cells (and the cursor) where the terminal differs from the dump."""
    words = [dump[i] | dump[i + 1] << 8 for i in range(0, 4000, 2)]
    out = []
    for r in range(rows):
        for c in range(80):
            want = cell_expected(words[r * 80 + c])
            got = cell_seen(screen, r, c)
            if want != got:
                out.append(((r, c), want, got))
    col, row = dump[4000], dump[4001]
    want = (min(row, rows), col)
    got = (screen.cursor.y, screen.cursor.x)
    if want != got:
        out.append(("cursor", want, got))
    return out


class Node:
    """One node: zembhost with the caller's socket as its COM handle and
    zembvdm running ZEMBDOOR in a private door directory."""

    def __init__(self, procs, workdir):
        self.procs = procs
        self.workdir = workdir
        self.doordir = os.path.join(workdir, "door")
        self.hostdir = os.path.join(workdir, "host")
        os.makedirs(self.doordir)
        os.makedirs(self.hostdir)
        self.host = None
        self.vdm = None
        self.caller = None

    def start(self, dosargs, env=None, hostargs=()):
        self.start_host(env, hostargs)
        return self.start_vdm(dosargs, env)

    def start_host(self, env=None, hostargs=()):
        """Starts zembhost with a fresh caller on its COM handle."""
        caller, hostend = socket.socketpair()
        e = dict(os.environ)
        e.pop("COMSPEC", None)
        if env:
            e.update(env)
        with open(os.path.join(self.hostdir, "stdout"), "wb") as out:
            self.host = self.procs.start(
                [built("zembhost"), NODE, str(hostend.fileno())] + list(hostargs),
                cwd=self.hostdir, env=e, stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.STDOUT, pass_fds=(hostend.fileno(),))
        hostend.close()
        self.caller = Caller(caller)
        return self

    def start_vdm(self, dosargs, env=None):
        """Runs ZEMBDOOR with the given arguments in the DOS session."""
        e = dict(os.environ)
        if env:
            e.update(env)
        with open(os.path.join(self.workdir, "vdm.out"), "wb") as out:
            self.vdm = self.procs.start(
                [built("zembvdm"), "--dir", self.doordir, "--", "ZEMBDOOR"] + dosargs,
                cwd=self.workdir, env=e, stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.STDOUT)
        return self

    def file(self, name):
        try:
            with open(os.path.join(self.doordir, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def wait_file(self, name, timeout=30):
        return wait_for(lambda: self.file(name), timeout, f"{name} from the door")

    def wait_screen(self, dump, rows, timeout=15):
        """Waits until the caller's terminal shows the dumped screen."""
        deadline = time.time() + timeout
        while True:
            self.caller.update()
            diff = differences(self.caller.screen, dump, rows)
            if not diff:
                return
            if time.time() > deadline:
                raise AssertionError(f"{len(diff)} differences, first: {diff[:5]}")
            time.sleep(0.1)

    def vdmout(self):
        with open(os.path.join(self.workdir, "vdm.out"), "rb") as f:
            return f.read()

    def hostout(self):
        with open(os.path.join(self.hostdir, "stdout"), "rb") as f:
            return f.read()


