"""A whole run over a socketpair COM handle: the link's start, relay in both
directions, the end on SIG_STOP and the log it leaves."""
import os
import re
import threading

from hostlib import LEAD_END, LEAD_EVENT, LEAD_START, SIG_STOP, recv_exact

STAMP = rb"(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d \d\d:\d\d:\d\d \d{4}"


def test_run_relays_8bit_clean_and_ends_on_stop(start_host, dos):
    host = start_host()
    d = dos().connect()
    # flag mode off: the data pipe started with two empty counted strings
    assert d.flagdata == b"" and d.flagnope == b""

    size = 1 << 20
    pattern = bytes(range(256)) * (size // 256)
    down = bytes(reversed(pattern))
    got = {}

    def caller_reads():
        got["caller"] = recv_exact(host.caller, size, timeout=60)

    t = threading.Thread(target=caller_reads)
    t.start()
    sender = threading.Thread(target=lambda: host.caller.sendall(pattern))
    sender.start()
    d.data.sendall(down)
    got["dos"] = recv_exact(d.data, size, timeout=60)
    t.join(60)
    sender.join(60)
    assert got["dos"] == pattern
    assert got["caller"] == down

    d.send_signal(SIG_STOP)
    assert host.wait(5) == 0
    log = host.log()
    lines = log.split(b"\r\n")
    assert lines[-1] == b""
    for line in lines[:-1]:
        assert re.match(STAMP + rb" Port 01 : ", line), line
    texts = host.loglines()
    assert texts == [
        LEAD_START + b"Zembhost Start, Com-Handle=" + host.proc.args[2].encode(),
        LEAD_EVENT + b" Pipe \\PIPE\\ZEMBOUT.01 connected",
        LEAD_EVENT + b" Pipe \\PIPE\\ZEMBSIG.01 connected",
        LEAD_END + b"Zembhost ended, bytes sent: %6d, bytes received: %6d" % (size, size),
    ]
    out = host.out()
    assert out.startswith(b"ZEMBHOST v0.5rev1\n")
    assert (b"Node : 01, Comhandle : %s Flagfile :  Abortkey : 0 Abortinactive : 0\n"
            % host.proc.args[2].encode()) in out
    assert b"Pipe \\PIPE\\ZEMBOUT.01 connected\n" in out
    assert b"Pipe \\PIPE\\ZEMBSIG.01 connected\n" in out


def test_options_case_and_low_byte(start_host, dos):
    host = start_host("-ABORTKEY=280", "-foo", "-AbortInactive=3", "-log=other.log")
    d = dos().connect()
    d.send_signal(SIG_STOP)
    assert host.wait(5) == 0
    assert b"Abortkey : 24 Abortinactive : 3\n" in host.out()
    assert not os.path.exists(host.logpath)
    assert host.loglines("other.log")[-1].startswith(LEAD_END)


def test_empty_log_option_writes_nothing(start_host, dos):
    host = start_host("-log=")
    d = dos().connect()
    host.caller.sendall(b"x")
    assert recv_exact(d.data, 1) == b"x"
    d.send_signal(SIG_STOP)
    assert host.wait(5) == 0
    assert sorted(os.listdir(host.workdir)) == ["stderr", "stdout"]


def test_dos_side_starting_first(start_host, dos, pipedir):
    """The DOS side may start first: it retries until the pipes exist."""
    d = dos()
    box = {}
    t = threading.Thread(target=lambda: box.setdefault("d", d.connect(timeout=15)))
    t.start()
    host = start_host()
    t.join(20)
    assert box["d"] is d
    d.send_signal(SIG_STOP)
    assert host.wait(5) == 0


def test_two_nodes_side_by_side_share_one_log(start_host, dos, tmp_path):
    shared = str(tmp_path / "shared")
    h1 = start_host(node="01", workdir=shared)
    h2 = start_host("-log=" + os.path.join(shared, "ZEMBHOST.LOG"), node="02", workdir=shared + "2")
    d1 = dos("01").connect()
    d2 = dos("02").connect()
    h1.caller.sendall(b"one")
    h2.caller.sendall(b"two")
    assert recv_exact(d1.data, 3) == b"one"
    assert recv_exact(d2.data, 3) == b"two"
    d1.send_signal(SIG_STOP)
    d2.send_signal(SIG_STOP)
    assert h1.wait(5) == 0 and h2.wait(5) == 0
    lines = h1.log().split(b"\r\n")[:-1]
    assert sum(b" Port 01 : " in l for l in lines) == 4
    assert sum(b" Port 02 : " in l for l in lines) == 4


def test_unknown_signal_bytes_are_ignored(start_host, dos):
    host = start_host()
    d = dos().connect()
    d.send_signal(bytes([9, 4, 255]))
    d.data.sendall(b"still here")
    assert recv_exact(host.caller, 10) == b"still here"
    assert host.proc.poll() is None
    d.send_signal(SIG_STOP)
    assert host.wait(5) == 0


def test_dos_side_closing_without_stop_ends_the_run(start_host, dos):
    host = start_host()
    d = dos().connect()
    d.signal.close()
    d.data.close()
    assert host.wait(4) == 0
    texts = host.loglines()
    assert b"* Signal Pipe broken, Zembport aborted ?" in texts
    assert texts[-1].startswith(LEAD_END)
    assert b"Signal Pipe broken Zembport aborted ?\n" in host.out()


def test_caller_hangup_ends_the_run_with_carrier_lost(start_host, dos):
    host = start_host()
    d = dos().connect()
    d.data.sendall(b"hello")
    assert recv_exact(host.caller, 5) == b"hello"
    host.caller.close()
    assert host.wait(4) == 0
    texts = host.loglines()
    assert texts[-2:] == [b"* Carrier lost",
                          LEAD_END + b"Zembhost ended, bytes sent:      5, bytes received:      0"]
    assert host.out().endswith(b"Carrier lost !!\n\n")
