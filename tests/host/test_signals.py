"""Signal watcher: inactivity, flag-mode hand-shake and exec requests."""
import os
import time

import pytest

from hostlib import (LEAD_END, LEAD_EVENT, SIG_EXEC, SIG_INACTIVE, SIG_SENDBACK, SIG_STOP,
                      recv_exact, recv_for, wait_for)


def test_inactivity_limit_and_reset_by_door_output(start_host, dos):
    host = start_host("-abortinactive=2")
    d = dos().connect()
    d.send_signal(SIG_INACTIVE)
    wait_for(lambda: b"Inactivity \n" in host.out(), 3, "inactivity message")
    d.data.sendall(b"out")
    assert recv_exact(host.caller, 3) == b"out"
    wait_for(lambda: b"active again\n" in host.out(), 3, "active again")
    d.send_signal(SIG_INACTIVE)
    time.sleep(1.5)
    assert host.proc.poll() is None  # the count started again at 0
    d.send_signal(SIG_INACTIVE)
    assert host.wait(4) == 0
    texts = host.loglines()
    assert texts.count(LEAD_EVENT + b"?Door inactive for 10 seconds") == 3
    assert texts.count(LEAD_EVENT + b" Door-Output -> inactivity-timer reset") == 1
    assert texts[-2] == b"* inactivity counter elapsed -> aborting door"
    assert host.out().count(b"active again\n") == 1


def test_inactivity_without_limit_never_ends(start_host, dos):
    host = start_host()
    d = dos().connect()
    d.send_signal(bytes([SIG_INACTIVE] * 4))
    time.sleep(1.5)
    assert host.proc.poll() is None
    assert host.out().count(b"Inactivity \n") == 4
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0
    assert b"active again" not in host.out()


def test_flag_mode_handshake(start_host, dos, tmp_path):
    flags = tmp_path / "flags"
    flags.mkdir()
    (flags / "ZEMBDATA.01").write_bytes(b"stale")
    host = start_host(str(flags))
    data, nope = flags / "ZEMBDATA.01", flags / "ZEMBNOPE.01"
    d = dos().connect()
    assert d.flagdata == str(flags).encode() + b"\\ZEMBDATA.01"
    assert d.flagnope == str(flags).encode() + b"\\ZEMBNOPE.01"
    assert nope.exists() and not data.exists()
    assert (b"Flagfile : %s\\ZEMBDATA.01 " % str(flags).encode()) in host.out()

    # the first batch goes out at once and moves the flag to its data name
    host.caller.sendall(b"first")
    assert recv_exact(d.data, 5) == b"first"
    wait_for(lambda: data.exists() and not nope.exists(), 3, "flag file renamed")
    # later input is held until the DOS side answers
    host.caller.sendall(b"A")
    time.sleep(0.4)
    host.caller.sendall(b"B")
    assert recv_for(d.data, 0.8) == b""
    os.rename(data, nope)
    d.send_signal(SIG_SENDBACK)
    assert recv_exact(d.data, 2) == b"AB"
    wait_for(lambda: data.exists(), 3, "flag file renamed again")
    os.rename(data, nope)
    d.send_signal(SIG_SENDBACK)
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0
    assert nope.exists() and not data.exists()  # never deleted at the end


def test_flag_directory_on_a_drive_letter(start_host, dos, tmp_path):
    drive = tmp_path / "drive"
    (drive / "FLAGS").mkdir(parents=True)
    host = start_host("x:\\FLAGS", env={"ZEMB_DRIVE_X": str(drive)})
    d = dos().connect()
    assert d.flagdata == b"x:\\FLAGS\\ZEMBDATA.01"
    assert (drive / "FLAGS" / "ZEMBNOPE.01").exists()
    # carrier loss moves the flag to the data name so the DOS side notices
    host.caller.close()
    assert host.wait(4) == 0
    assert (drive / "FLAGS" / "ZEMBDATA.01").exists()
    assert not (drive / "FLAGS" / "ZEMBNOPE.01").exists()


def test_two_flag_directories_last_one_used(start_host, dos, tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    a.mkdir()
    b.mkdir()
    host = start_host(str(a), str(b) + "\\")
    d = dos().connect()
    assert (a / "ZEMBNOPE.01").exists() and (b / "ZEMBNOPE.01").exists()
    assert d.flagnope == str(b).encode() + b"\\ZEMBNOPE.01"
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0


def script(path, body):
    # bash: dash takes only one-digit handle numbers in redirections
    path.write_text("#!/bin/bash\n" + body)
    path.chmod(0o755)
    return str(path)


def test_exec_request_runs_with_placeholders_and_returns_code(start_host, dos, tmp_path):
    record = tmp_path / "args"
    prog = script(tmp_path / "prog", f'echo "$@" > {record}\nexit 300\n')
    host = start_host("-abortinactive=5", comfd=47)
    d = dos().connect()
    d.send_signal(SIG_INACTIVE)
    reply = d.exec_request(prog + " %P", "-p%p node%K %k")
    assert reply == 300 & 0xFF
    assert record.read_text() == "47 -p47 node01 01\n"
    texts = host.loglines()
    cmd = f"{prog} 47 -p47 node01 01".encode()
    assert texts[-2:] == [LEAD_EVENT + b" Exec " + cmd, LEAD_EVENT + b" Return from Exec "]
    out = host.out()
    assert b"\n Suspending threads: \nExec : '" + cmd + b"'\n\n Resuming threads: \n" in out
    # the exec request set the inactivity count back: one more signal does not end the run
    d.send_signal(bytes([SIG_INACTIVE] * 4))
    time.sleep(1.5)
    assert host.proc.poll() is None
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0


def test_exec_program_owns_the_line_while_it_runs(start_host, dos, tmp_path):
    """The relay threads are stopped: what the caller sends during the exec is
    read by the program through the COM handle, not by the host."""
    got = tmp_path / "got"
    prog = script(tmp_path / "xfer", f'head -c 4 <&47 > {got}\nprintf done >&47\nexit 3\n')
    host = start_host(comfd=47)
    d = dos().connect()
    host.caller.sendall(b"before")
    assert recv_exact(d.data, 6) == b"before"
    import threading
    box = {}
    t = threading.Thread(target=lambda: box.setdefault("r", d.exec_request(prog, "")))
    t.start()
    wait_for(lambda: b"Suspending threads" in host.out(), 5, "exec started")
    host.caller.sendall(b"DATA")
    assert recv_exact(host.caller, 4) == b"done"
    t.join(10)
    assert box["r"] == 3
    assert got.read_bytes() == b"DATA"
    host.caller.sendall(b"after")
    assert recv_exact(d.data, 5) == b"after"
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0


@pytest.mark.parametrize("env,reply", [
    ({"COMSPEC": "/nonexistent/shell"}, 255),
])
def test_exec_without_interpreter_replies_255(start_host, dos, env, reply):
    host = start_host(env=env)
    d = dos().connect()
    assert d.exec_request("", "") == reply
    assert LEAD_EVENT + b" Exec  " in host.loglines()
    d.send_signal(SIG_STOP)
    assert host.wait(4) == 0


def test_stop_during_exec_takes_effect_afterwards(start_host, dos, tmp_path):
    prog = script(tmp_path / "slow", "sleep 2\nexit 0\n")
    host = start_host()
    d = dos().connect()
    d.signal.sendall(bytes([SIG_EXEC, len(prog)]) + prog.encode() + b"\x00")
    wait_for(lambda: b"Suspending threads" in host.out(), 5, "exec started")
    d.data.sendall(b"x")
    d.signal.close()  # the DOS side gives up during the exec
    assert host.wait(8) == 0
    texts = host.loglines()
    assert texts.index(LEAD_EVENT + b" Return from Exec ") < texts.index(
        b"* Signal Pipe broken, Zembport aborted ?")


@pytest.mark.parametrize("request_bytes", [
    bytes([SIG_EXEC]),
    bytes([SIG_EXEC, 9]) + b"tou",
    bytes([SIG_EXEC, 4]) + b"touc",
    bytes([SIG_EXEC, 4]) + b"touc" + bytes([3]) + b"a",
])
def test_half_exec_request_is_never_run(start_host, dos, tmp_path, request_bytes):
    marker = tmp_path / "ran"
    host = start_host(env={"COMSPEC": script(tmp_path / "shell", f"touch {marker}\n")})
    d = dos().connect()
    d.signal.sendall(request_bytes)
    d.signal.close()
    d.data.close()
    assert host.wait(5) == 0
    assert not marker.exists()
    texts = host.loglines()
    assert b"* Signal Pipe broken, Zembport aborted ?" in texts
    assert not any(b" Exec " in t for t in texts)
    assert texts[-1].startswith(LEAD_END)
