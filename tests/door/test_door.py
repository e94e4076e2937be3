"""ZEMBDOOR end to end: caller, zembhost, zembvdm, ZEMBDOOR and a screen door,
all real processes."""
import os
import signal
import stat
import time

import pytest

from doorhelpers import NODE, wait_for

BANNER = b"\x1b[2JZembo Dos Door v0.5rev1\r\n"


@pytest.mark.parametrize("mode", ["SCREEN", "SCREENF"])
def test_caller_sees_the_door_screen_cell_for_cell(node, mode):
    node.start(["-Y=25", NODE, "SCRTEST", mode])
    for k in range(4):
        dump = node.wait_file(f"SCR{k}.BIN")
        assert len(dump) == 4002
        node.wait_screen(dump, rows=25)
        node.caller.send(b"n" if k < 3 else b"q")
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=15) == 0
    data = node.caller.received()
    assert data.startswith(BANNER)


def test_rows_beyond_the_limit_are_not_sent(node):
    node.start(["-Y=10", NODE, "SCRTEST", "SCREEN"])
    dump = node.wait_file("SCR0.BIN")
    node.wait_screen(dump, rows=10)
    time.sleep(1)
    node.caller.update()
    # rows from 10 on are never sent: the terminal keeps them blank
    for r in range(10, 25):
        assert all(node.caller.screen.buffer[r][c].data == " " for c in range(80)), r
    node.caller.send(b"q")
    assert node.vdm.wait(timeout=30) == 0


def test_keys_and_scan_codes_reach_the_door_as_keystrokes(node):
    node.start([NODE, "SCRTEST", "KEYS", "5"])
    wait_for(lambda: node.caller.received().startswith(BANNER), 30, "the banner")
    node.caller.send(b"a\x00\x48\r\x00\x3bZ")
    keys = node.wait_file("KEYS.BIN")
    words = [keys[i] | keys[i + 1] << 8 for i in range(0, len(keys), 2)]
    assert words == [0x1461, 0x4800, 0x140D, 0x3B00, 0x145A]
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=15) == 0


def test_more_keys_than_the_buffer_holds_are_dropped_not_garbled(node):
    node.start([NODE, "SCRTEST", "SLOW"])
    wait_for(lambda: node.caller.received().startswith(BANNER), 30, "the banner")
    time.sleep(1)
    sent = bytes(range(ord("a"), ord("a") + 20))
    node.caller.send(sent)
    keys = node.wait_file("KEYS.BIN")
    words = [keys[i] | keys[i + 1] << 8 for i in range(0, len(keys), 2)]
    # the BIOS buffer has 16 slots, one always free: the first 15 keys, in order
    assert words == [0x1400 | b for b in sent[:15]]
    assert node.vdm.wait(timeout=30) == 0


def test_zembrun_runs_a_host_program_while_zembdoor_is_resident(node, tmp_path):
    bindir = tmp_path / "bin"
    bindir.mkdir()
    prog = bindir / "zrunprog"
    marker = tmp_path / "ran"
    prog.write_text(f'#!/bin/sh\necho "$@" > {marker}\nexit "$2"\n')
    prog.chmod(prog.stat().st_mode | stat.S_IXUSR)
    with open(os.path.join(node.doordir, "RUN.BAT"), "w") as f:
        f.write("@ECHO OFF\r\n"
                "ZEMBRUN zrunprog %%K 7 > RUNOUT.TXT\r\n"  # %% for one % in a batch
                "IF ERRORLEVEL 8 GOTO BAD\r\n"
                "IF ERRORLEVEL 7 GOTO GOOD\r\n"
                ":BAD\r\n"
                "ECHO BAD > RESULT.TXT\r\n"
                "GOTO END\r\n"
                ":GOOD\r\n"
                "ECHO GOOD > RESULT.TXT\r\n"
                ":END\r\n")
    node.start([NODE, "RUN.BAT"], env={"PATH": f"{bindir}:{os.environ['PATH']}"})
    assert node.vdm.wait(timeout=60) == 0
    assert node.host.wait(timeout=15) == 0
    assert marker.read_text().split() == [NODE, "7"]
    assert node.file("RESULT.TXT").strip() == b"GOOD"
    assert b"Returning with Errorlevel : 7" in node.file("RUNOUT.TXT")


def test_host_killed_ends_the_session_through_int19(node):
    node.start(["-Y=25", NODE, "SCRTEST", "SCREEN"])
    node.wait_screen(node.wait_file("SCR0.BIN"), rows=25)
    os.kill(node.host.pid, signal.SIGKILL)
    node.host.wait(timeout=5)
    # 255: the session was ended by INT 19h ("Reboot requested")
    assert node.vdm.wait(timeout=15) == 255
    assert node.file("SCR1.BIN") is None


def test_console_texts_of_a_normal_run(node):
    node.start([NODE, "SCRTEST", "KEYS", "1", ">", "OUT.TXT"])
    wait_for(lambda: node.caller.received().startswith(BANNER), 30, "the banner")
    node.caller.send(b"x")
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=15) == 0
    assert node.file("OUT.TXT").split(b"\r\n") == [
        b"Zembo Dos Door v0.5rev1",
        b"Waiting for data-pipe \\PIPE\\ZEMBOUT.D1 to be installed. Press ESC to abort.",
        b"ZEMBOUT installed",
        b"ZEMBSIG installed",
        b"Flagfile : ",
        b"Zembo Dos Door Installed",
        b"Sending Stop-Signal",
        b"Zembo DOS ended.",
        b""]


def test_usage_and_no_host(node):
    # fewer than two arguments: the usage text and exit code 0
    node.start_vdm(["01", ">", "USAGE.TXT"])
    assert node.vdm.wait(timeout=30) == 0
    assert node.file("USAGE.TXT").split(b"\r\n")[0].startswith(b"Syntax  : ZEMBDOOR [-Y=<n>]")
    # no host within 540 ticks (about 30 seconds): exit code 3
    started = time.time()
    node.start_vdm(["01", "SCRTEST", "KEYS", "1", ">", "NOHOST.TXT"])
    assert node.vdm.wait(timeout=60) == 3
    assert 28 < time.time() - started < 45
    assert node.file("NOHOST.TXT").split(b"\r\n")[-2] == b"Timeout on Pipe \\PIPE\\ZEMBOUT"


def test_sample_screen_door_typed_and_moved_about_by_the_caller(node):
    node.start(["-Y=25", NODE, "SCRNDOOR", "-A"])
    dump = node.wait_file("SCRNDUMP.BIN")
    node.wait_screen(dump, rows=25)
    # typed text, then cursor up, left, End (0 + scan code), more text
    keys = [b"Hi", b"\x00\x48", b"\x00\x4b", b"\x00\x4f", b"yo"]
    count = 0
    for k in keys:
        node.caller.send(k)
        count += len(k) - k.count(0)
        dump = wait_for(lambda: (lambda d: d if d and d[4002] | d[4003] << 8 == count else None)(
            node.file("SCRNDUMP.BIN")), 20, f"dump after {count} keys")
        node.wait_screen(dump, rows=25)
    node.caller.send(b"\x1b")
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=15) == 0


def test_keys_in_flag_mode(node, tmp_path):
    flags = tmp_path / "flags"
    flags.mkdir()
    env = {"ZEMB_DRIVE_F": str(flags)}
    node.start([NODE, "SCRTEST", "KEYS", "6", ">", "OUT.TXT"], env=env, hostargs=["F:\\"])
    wait_for(lambda: node.caller.received().startswith(BANNER), 30, "the banner")
    # each batch after the first waits for the DOS side's acknowledgement
    for batch in (b"ab", b"\x00\x50c", b"de"):
        node.caller.send(batch)
        time.sleep(0.5)
    keys = node.wait_file("KEYS.BIN")
    words = [keys[i] | keys[i + 1] << 8 for i in range(0, len(keys), 2)]
    assert words == [0x1461, 0x1462, 0x5000, 0x1463, 0x1464, 0x1465]
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=15) == 0
    assert b"Flagfile : F:\\ZEMBDATA.D1" in node.file("OUT.TXT")
    assert sorted(os.listdir(flags)) == ["ZEMBNOPE.D1"]


def test_host_started_after_the_dos_side(node):
    node.start_vdm([NODE, "SCRTEST", "KEYS", "1"])
    time.sleep(4)
    node.start_host()
    wait_for(lambda: node.caller.received().startswith(BANNER), 30, "the banner")
    node.caller.send(b"k")
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=15) == 0
    assert node.file("KEYS.BIN") == b"k\x14"


def test_door_that_ends_at_once_still_stops_the_host(node):
    node.start([NODE, "REM", ">", "OUT.TXT"])
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=15) == 0
    out = node.file("OUT.TXT").split(b"\r\n")
    assert out[-3:] == [b"Sending Stop-Signal", b"Zembo DOS ended.", b""]
    wait_for(lambda: node.caller.received().startswith(BANNER), 10, "the banner")
