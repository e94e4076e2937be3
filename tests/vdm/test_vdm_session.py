"""Contract tests of the DOS session: real DOS programs of ours in zembvdm
talking to a host-side pipe, checked byte for byte and tick for tick."""
import os
import shutil
import signal
import socket
import struct
import subprocess
import threading
import time

import pytest

from vdmhelpers import built, cpu_seconds, dosbox_pid

BROKEN_PIPE = 109
STATE_CONNECTED, STATE_CLOSING = 3, 4
EXIT_REBOOT = 255


def test_errorlevel_is_the_exit_status(session):
    assert session.run("EXITCODE") == 42


@pytest.mark.parametrize("command", [
    "DOOR.BAT one two",          # a batch file named in full
    "door one two",              # found by its name alone
    "CALL DOOR.BAT one two",     # as older callers still give it
    "C:\\DOOR.BAT one two",      # with a path
])
def test_batch_door_ends_the_session_with_its_errorlevel(session, dosprogs, tmp_path, command):
    # The batch file's last program sets the errorlevel; its parameters reach
    # it, and once it ends the session ends too (nothing waits at a prompt).
    shutil.copy(os.path.join(dosprogs, "EXITCODE.COM"), tmp_path)
    (tmp_path / "DOOR.BAT").write_bytes(b"@ECHO OFF\r\nECHO %1 %2> ARGS.TXT\r\nEXITCODE\r\n")
    assert session.run(command, dir=str(tmp_path)) == 42
    assert (tmp_path / "ARGS.TXT").read_bytes() == b"one two\r\n"


def test_a_command_dos_cannot_find_is_no_success(session):
    p = session.start("NOSUCHPR")
    _, err = p.communicate(timeout=30)
    assert p.returncode == 127
    assert b"no such command" in err


def test_open_while_nobody_listens_gives_error_2(session):
    # 3Ch, 3Dh, 5Bh and 6Ch all answer error 2; the errorlevel is that code.
    assert session.run("OPENERR") == 2


def test_opens_by_open_create_new_and_extended_open(session, hostpipe):
    pipe = hostpipe("OPEN")
    p = session.start("OPENALL")
    for digit in (b"1", b"2", b"3"):
        conn = pipe.accept()
        assert pipe.recvexact(1) == digit
        assert conn.recv(1) == b""      # closed after its byte
        conn.close()
    assert p.wait(timeout=20) == 0


# Both CPU cores of the emulator: dynamic (the default, cycles=max) and normal.
@pytest.mark.parametrize("args", [(), ("--cycles", "20000")], ids=["dynamic", "normal"])
def test_one_mib_each_way_byte_exact(session, hostpipe, args):
    pipe = hostpipe("ECHO")
    p = session.start("PIPEECHO", args=args)
    conn = pipe.accept()
    data = os.urandom(1 << 20)
    failure = []

    def send():
        try:
            conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)
        except OSError as e:
            failure.append(e)
    t = threading.Thread(target=send)
    t.start()
    back = bytearray()
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        back += chunk
    t.join(timeout=30)
    assert not failure
    assert len(back) == len(data)
    assert bytes(back) == data
    # The last read, after the host closed, failed with broken pipe.
    assert p.wait(timeout=20) == BROKEN_PIPE


def test_write_after_the_host_closed_fails_with_broken_pipe(session, hostpipe):
    pipe = hostpipe("WRITE")
    p = session.start("WRITEBRK")
    conn = pipe.accept()
    pipe.recvexact(100000)
    conn.close()
    # DOSBox lives on (no SIGPIPE) and the DOS program sees error 109.
    assert p.wait(timeout=20) == BROKEN_PIPE


def test_shell_redirection_reads_and_writes_pipes(session, hostpipe, tmp_path):
    # Standard input and output redirected to pipes reach them through
    # DOS's generic file calls, not 3Fh/40h: TYPE reads, ECHO writes.
    inpipe = hostpipe("TYPEIN")
    outpipe = hostpipe("ECHOOUT")
    p = session.start("TYPE \\PIPE\\TYPEIN > C:\\TYPED.TXT", dir=str(tmp_path))
    conn = inpipe.accept()
    conn.sendall(b"hello through a pipe")
    conn.close()
    assert p.wait(timeout=20) == 0
    assert (tmp_path / "TYPED.TXT").read_bytes() == b"hello through a pipe"

    # The command line is taken as typed: no batch variables (%PATH%).
    p = session.start("ECHO 50% %PATH%> \\PIPE\\ECHOOUT", dir=str(tmp_path))
    conn = outpipe.accept()
    assert outpipe.recvexact(12) == b"50% %PATH%\r\n"
    assert p.wait(timeout=20) == 0


def test_peek_counts_states_and_ioctl(session, hostpipe):
    pipe = hostpipe("PEEK")
    p = session.start("PEEK")
    conn = pipe.accept()

    def record():
        return struct.unpack("<HHH", pipe.recvexact(6))

    ax, cx, carry = record()
    assert carry == 1, "IOCTL on a pipe handle must fail"
    assert ax == 1

    conn.sendall(b"HELLO")
    ax, cx, carry = record()
    assert (ax, cx, carry) == (STATE_CONNECTED, 2, 0)
    assert pipe.recvexact(2) == b"HE"
    ax, cx, carry = record()        # peek with room for 16 takes nothing either
    assert (ax, cx, carry) == (STATE_CONNECTED, 5, 0)

    assert pipe.recvexact(1) == b"W"
    conn.shutdown(socket.SHUT_WR)       # the host closes its end, 5 bytes unread
    ax, cx, carry = record()
    assert (ax, cx, carry) == (STATE_CLOSING, 5, 0)
    ax, cx, carry = record()        # the queued bytes are still read
    assert (ax, carry) == (5, 0)
    ax, cx, carry = record()        # then the read fails
    assert (ax, carry) == (BROKEN_PIPE, 1)
    assert p.wait(timeout=20) == 0


def test_close_ends_the_connection_with_the_last_duplicate(session, hostpipe):
    pipe = hostpipe("DUP")
    p = session.start("DUPCLOSE")
    conn = pipe.accept()
    # The first handle is closed by now, yet the duplicate still writes.
    assert pipe.recvexact(1) == b"X"
    conn.settimeout(0.3)
    with pytest.raises(socket.timeout):
        conn.recv(1)             # still connected: no end of stream
    conn.settimeout(20)
    conn.sendall(b"k")
    assert conn.recv(1) == b""   # the last close ended it
    assert p.wait(timeout=20) == 0


def test_read_waits_while_ticks_keep_counting(session, hostpipe):
    pipe = hostpipe("TICKS")
    p = session.start("TICKS")
    conn = pipe.accept()
    assert pipe.recvexact(1) == b"G"
    time.sleep(1.0)
    conn.sendall(b"x")
    (ticks,) = struct.unpack("<H", pipe.recvexact(2))
    # 1 s is 18.2 ticks; the timer must run on while DOS waits in the read.
    assert 15 <= ticks <= 25, ticks
    assert p.wait(timeout=20) == 0


def test_idle_request_sleeps_in_real_time_with_low_cpu(session, hostpipe):
    pipe = hostpipe("IDLE")
    p = session.start("IDLE")
    pipe.accept()
    dosbox = dosbox_pid(p.pid)
    assert pipe.recvexact(1) == b"A"
    t0, c0 = time.monotonic(), cpu_seconds(dosbox)
    assert pipe.recvexact(1) == b"B"
    t1, c1 = time.monotonic(), cpu_seconds(dosbox)
    (ticks,) = struct.unpack("<H", pipe.recvexact(2))
    assert 1.8 <= t1 - t0 <= 2.6, t1 - t0
    assert 34 <= ticks <= 39, ticks
    # Generous bound for a shared machine; the benchmark reports the figure.
    assert (c1 - c0) / (t1 - t0) < 0.15
    assert p.wait(timeout=20) == 0


KEY = 0x256B        # scan code 25h, 'k': what KEYWAIT's timer handler puts in


@pytest.mark.parametrize("mode, key", [
    ("A", KEY), ("B", KEY),                 # INT 16h 00h and 10h
    ("C", KEY), ("D", KEY),                 # INT 16h 01h and 11h, polled in a loop
    ("E", KEY & 0xFF),                      # INT 21h 08h
    ("F", KEY & 0xFF), ("G", KEY & 0xFF),   # INT 21h 06h DL=FFh and 0Bh, polled
], ids=["int16-00", "int16-10", "int16-01-loop", "int16-11-loop",
        "int21-08", "int21-06-loop", "int21-0b-loop"])
def test_key_wait_costs_little_and_sees_a_timer_stuffed_key(session, hostpipe, mode, key):
    # The program's own INT 1Ch handler puts a key into the BIOS buffer after
    # 27 ticks (1.5 s), as ZEMBDOOR's tick driver does; the wait must let the
    # timer run, see the key in the same tick and use little host CPU.
    pipe = hostpipe("KEYWAIT")
    p = session.start("KEYWAIT " + mode)
    pipe.accept()
    dosbox = dosbox_pid(p.pid)
    assert pipe.recvexact(1) == b"G"
    t0, c0 = time.monotonic(), cpu_seconds(dosbox)
    got, late = struct.unpack("<HH", pipe.recvexact(4))
    t1, c1 = time.monotonic(), cpu_seconds(dosbox)
    assert got == key, hex(got)
    assert late == 0, f"the key was read {late} ticks after it came"
    assert t1 - t0 >= 1.2, "emulated time ran ahead of real time"
    # Generous bound for a shared machine; the benchmark reports the figure.
    assert (c1 - c0) / (t1 - t0) < 0.15
    assert p.wait(timeout=20) == 0


def test_int19_ends_the_session_at_once(session, hostpipe):
    pipe = hostpipe("REBOOT")
    p = session.start("REBOOT")
    pipe.accept()
    assert pipe.recvexact(1) == b"R"
    t0 = time.monotonic()
    assert p.wait(timeout=20) == EXIT_REBOOT
    # Stock DOSBox waits three seconds before it quits.
    assert time.monotonic() - t0 < 2.0


def test_find_first_sees_a_flag_file_the_host_renamed(session, hostpipe, tmp_path):
    flagdir = tmp_path / "flags"
    flagdir.mkdir()
    (flagdir / "OTHER.1").write_bytes(b"")
    pipe = hostpipe("FLAG")
    p = session.start("FINDFLAG", env={"ZEMB_DRIVE_X": str(flagdir)})
    conn = pipe.accept()
    assert pipe.recvexact(1) == b"R"
    os.rename(flagdir / "OTHER.1", flagdir / "FLAG.1")
    conn.sendall(b"g")
    assert p.wait(timeout=20) == 0


def test_sigterm_ends_dosbox_too(session, hostpipe):
    pipe = hostpipe("TICKS")
    p = session.start("TICKS")
    pipe.accept()
    dosbox = dosbox_pid(p.pid)
    assert pipe.recvexact(1) == b"G"
    p.send_signal(signal.SIGTERM)
    assert p.wait(timeout=10) == 128 + signal.SIGTERM
    deadline = time.time() + 5
    while os.path.exists(f"/proc/{dosbox}") and time.time() < deadline:
        time.sleep(0.05)
    assert not os.path.exists(f"/proc/{dosbox}")


def test_print_config_mounts_and_settings(pipedir, tmp_path):
    d = tmp_path / "door"
    d.mkdir()
    env = dict(os.environ, ZEMB_DRIVE_D=str(tmp_path))
    out = subprocess.run([built("zembvdm"), "--dir", str(d), "--print-config", "--", "DOOR", "/X"],
                         env=env, capture_output=True, text=True, timeout=20)
    assert out.returncode == 0
    conf = out.stdout.splitlines()
    assert f"pipedir={pipedir}" in conf
    assert f'mount C "{d}"' in conf
    assert f'mount D "{tmp_path}" -nocachedir' in conf
    assert "nosound=true" in conf and "serial1=disabled" in conf
    # The command goes through CALL, so a batch file returns to the EXIT.
    assert conf[-2:] == ["CALL DOOR /X", "exit"]


@pytest.mark.parametrize("args, env, message", [
    (["--dir", "/nonexistent/door"], {}, "not a directory"),
    ([], {"ZEMB_DRIVE_C": "/tmp"}, "drive letter"),
])
def test_launcher_refuses_bad_setup(pipedir, args, env, message):
    out = subprocess.run([built("zembvdm"), *args, "--", "EXITCODE"],
                         env=dict(os.environ, **env), capture_output=True, text=True, timeout=20)
    assert out.returncode == 125
    assert message in out.stderr


def test_dosbox_that_cannot_start_is_reported(session):
    p = session.start("EXITCODE", args=("--window",), env={"SDL_VIDEODRIVER": "nonexistent"})
    _, err = p.communicate(timeout=30)
    assert p.returncode == 125
    assert b"Can't init SDL" in err
