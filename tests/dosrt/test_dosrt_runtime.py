"""The 16-bit runtime inside the DOS session: start-up, command tail,
formatting, far access, DOS files, the interrupt-entry building blocks, the
idle request, exec through COMSPEC, and the pipe calls against a host pipe."""
import os
import socket
import time


def test_rtcheck_passes_in_the_dos_session(drive):
    rc, out = drive.run("RTCHECK  one Two  3 > OUT.TXT")
    text = drive.read("OUT.TXT")
    assert "RTCHECK PASSED" in text, text + out
    assert rc == 0
    # the command tail as typed, split into words
    assert "arg 0=[one]" in text and "arg 1=[Two]" in text and "arg 2=[3]" in text
    assert "child ran" in text
    # 550 ms of idle request is about ten ticks of real time
    idle = [l for l in text.splitlines() if l.startswith("idle 550 ms took")][0]
    assert 8 <= int(idle.split()[4]) <= 14, idle


def test_rtcheck_exit_code_is_the_errorlevel(drive):
    drive.write("RC.BAT", "@ECHO OFF\nHELLO > HELLO.TXT\nIF ERRORLEVEL 1 ECHO bad > RC.TXT\n"
                "IF NOT ERRORLEVEL 1 ECHO good > RC.TXT\n")
    rc, out = drive.run("CALL RC")
    assert drive.read("RC.TXT").strip() == "good", out
    assert drive.read("HELLO.TXT").strip() == "Hello from the DOS runtime."


def test_pipe_calls_against_a_host_pipe(drive, pipedir):
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(os.path.join(pipedir, "RTPIPE"))
    listener.listen(1)
    listener.settimeout(30)
    p = drive.start("PIPECHK rtpipe > OUT.TXT")
    try:
        conn, _ = listener.accept()
        conn.settimeout(20)
        assert conn.recv(1) == b"R"          # sent after the empty peek
        time.sleep(0.2)
        conn.sendall(b"\x05hello")
        reply = b""
        while len(reply) < 5:
            chunk = conn.recv(5 - len(reply))
            assert chunk
            reply += chunk
        assert reply == b"olleh"
        conn.close()
        p.wait(timeout=30)
    finally:
        listener.close()
    text = drive.read("OUT.TXT")
    assert "PIPECHK PASSED" in text, text
    assert p.returncode == 0
