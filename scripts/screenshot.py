#!/usr/bin/python3
"""Draws the screen door as a caller sees it: runs one node (zembhost and a
DOS session with SCRNDOOR behind ZEMBDOOR), types a few keys as the caller,
replays the caller's ANSI stream on an 80x24 terminal (pyte) and draws that
terminal in CGA colours into a PNG.

Usage: scripts/screenshot.py [output.png]   (default docs/screendoor.png)
Needs a built tree (make); ZEMB_BUILD names another build directory."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pyte
from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONTSIZE = 16

# The sixteen CGA colours; pyte names the low eight, bold makes them bright.
CGA = {
    "black": ((0x00, 0x00, 0x00), (0x55, 0x55, 0x55)),
    "blue": ((0x00, 0x00, 0xAA), (0x55, 0x55, 0xFF)),
    "green": ((0x00, 0xAA, 0x00), (0x55, 0xFF, 0x55)),
    "cyan": ((0x00, 0xAA, 0xAA), (0x55, 0xFF, 0xFF)),
    "red": ((0xAA, 0x00, 0x00), (0xFF, 0x55, 0x55)),
    "magenta": ((0xAA, 0x00, 0xAA), (0xFF, 0x55, 0xFF)),
    "brown": ((0xAA, 0x55, 0x00), (0xFF, 0xFF, 0x55)),
    "white": ((0xAA, 0xAA, 0xAA), (0xFF, 0xFF, 0xFF)),
}

# ZEMBDOOR shows 24 rows unless told otherwise (-Y=), as a telnet caller's
# terminal has.
ROWS = 24

# What the caller types once the door's screen is up, one key at a time as a
# person types (the BIOS keyboard buffer holds 15 keys): text at the cursor,
# then cursor left as ZEMBDOOR takes an extended key (NUL, scan code).
KEYS = [bytes([c]) for c in b"Hello from the caller"] + [b"\x00\x4b"]


def collect(sock, quiet, limit, first=False):
    """Reads from the caller's socket until it has been quiet for `quiet`
    seconds (or `limit` seconds have passed); returns what came. With first,
    the quiet time counts only from the first byte: a DOS session that starts
    slowly on a busy machine is waited for up to the limit."""
    data = bytearray()
    deadline = time.time() + limit
    last = time.time()
    sock.settimeout(0.1)
    while time.time() < deadline and (first and not data or time.time() - last < quiet):
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        data += chunk
        last = time.time()
    return bytes(data)


def end(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=5)
        except ProcessLookupError:
            pass


def capture():
    """Runs the node and returns the caller's byte stream."""
    work = tempfile.mkdtemp(prefix="zemb-shot-")
    pipes = os.path.join(work, "pipes")
    door = os.path.join(work, "door")
    os.mkdir(pipes, 0o700)
    os.mkdir(door)
    for name in ("ZEMBDOOR.COM", "SCRNDOOR.COM"):
        shutil.copy(os.path.join(BUILD, "dos", name), door)
    env = dict(os.environ, ZEMB_PIPEDIR=pipes)
    caller, line = socket.socketpair()
    quietly = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, cwd=work, start_new_session=True)
    host = subprocess.Popen([os.path.join(BUILD, "zembhost"), "01", str(line.fileno())],
                            pass_fds=(line.fileno(),), **quietly)
    line.close()
    vdm = subprocess.Popen([os.path.join(BUILD, "zembvdm"), "--dir", door, "--",
                            "ZEMBDOOR", "01", "SCRNDOOR.COM"], **quietly)
    try:
        data = collect(caller, 3.0, 60, first=True)
        if not data:
            sys.exit("screenshot: the door sent nothing")
        for key in KEYS:
            caller.sendall(key)
            data += collect(caller, 0.15, 5)
        data += collect(caller, 1.5, 15)
        caller.sendall(b"\x1b")  # ESC ends the door
        collect(caller, 2.0, 10)
    finally:
        caller.close()
        for p in (host, vdm):
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                pass
            end(p)
        shutil.rmtree(work, ignore_errors=True)
    return data


def render(data, path):
    screen = pyte.Screen(80, ROWS)
    pyte.Stream(screen).feed(data.decode("cp437"))  # the PC screen's code page
    font = ImageFont.truetype(FONT, FONTSIZE)
    cw = round(font.getlength("M"))
    ch = FONTSIZE + 4
    img = Image.new("RGB", (80 * cw, ROWS * ch), CGA["black"][0])
    draw = ImageDraw.Draw(img)
    for y in range(ROWS):
        row = screen.buffer[y]
        for x in range(80):
            c = row[x]
            fg = CGA.get(c.fg, CGA["white"])[1 if c.bold else 0]
            bg = CGA.get(c.bg, CGA["black"])[0]
            if c.reverse:
                fg, bg = bg, fg
            draw.rectangle([x * cw, y * ch, (x + 1) * cw - 1, (y + 1) * ch - 1], fill=bg)
            if c.data.strip():
                draw.text((x * cw, y * ch + 2), c.data, font=font, fill=fg)
    if not screen.cursor.hidden:
        x, y = screen.cursor.x, screen.cursor.y
        draw.rectangle([x * cw, (y + 1) * ch - 3, (x + 1) * cw - 1, (y + 1) * ch - 2],
                       fill=CGA["white"][0])
    img.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs", "screendoor.png")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    render(capture(), out)
    print("screenshot: wrote " + out)


if __name__ == "__main__":
    main()
