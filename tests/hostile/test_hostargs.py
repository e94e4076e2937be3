"""zembhost's command line at and just past its field limits: node id 9,
log path 127, flag path 255 characters, and numbers past 32 bits."""
import os
import socket
import subprocess

import pytest

from hostilelib import END_LINE
from hostlib import built, recv_exact, recv_for


def test_longest_node_id_names_both_pipes(host, dos, pipedir):
    h = host(node="123456789")
    d = dos("123456789").connect()
    assert sorted(n for n in os.listdir(pipedir) if not n.endswith(".lck")) == \
        ["ZEMBOUT.123456789", "ZEMBSIG.123456789"]
    d.data.sendall(b"nine")
    assert recv_exact(h.caller, 4) == b"nine"
    d.stop()
    assert h.wait(5) == 0


def test_longest_log_path(host, dos):
    name = "l" * 127
    h = host("-log=" + name)
    d = dos().connect()
    d.stop()
    assert h.wait(5) == 0
    assert h.loglines(name)[-1].startswith(END_LINE)
    assert not os.path.exists(h.logpath)


def test_longest_flag_path_reaches_the_dos_side(host, dos, tmp_path):
    # dir + "\" + "ZEMBNOPE.01": 243 + 1 + 11 = 255 characters, relative to the host's directory
    wd = tmp_path / "host-1"
    flags = wd / ("d" * 243)
    flags.mkdir(parents=True)
    h = host("d" * 243)
    d = dos().connect()
    assert d.flagdata == b"d" * 243 + b"\\ZEMBDATA.01"
    assert len(d.flagdata) == 255 and len(d.flagnope) == 255
    assert (flags / "ZEMBNOPE.01").exists()
    d.stop()
    assert h.wait(5) == 0


@pytest.mark.parametrize("args,says", [
    (["123456789" + "0", "5"], b"longer than 9"),
    (["01", "5", "-LOG=" + "l" * 128], b"longer than 127"),
    (["01", "5", "d" * 244], b"longer than 255"),
    (["01", "5", "d" * 4000], b"longer than 255"),
    (["01", "5", "-log=" + "l" * 4000], b"longer than 127"),
    (["0" * 4000, "5"], b"longer than 9 characters"),
])
def test_one_past_the_limit_is_refused(args, says, tmp_path, pipedir):
    r = subprocess.run([built("zembhost")] + args, cwd=tmp_path, capture_output=True,
                       timeout=10, stdin=subprocess.DEVNULL)
    assert r.returncode == 1
    assert says in r.stdout
    assert os.listdir(tmp_path) == [] and os.listdir(pipedir) == []


def test_com_handle_past_32_bits_does_not_wrap(procs, pipedir, tmp_path, dos):
    """2**32 + a real handle must not reach that handle: the number stays at
    the end of the range, which is no open handle (the port calls fail and
    are logged; a failed carrier query counts as carrier present)."""
    caller, hostend = socket.socketpair()
    fd = hostend.fileno()
    wd = tmp_path / "wrap"
    wd.mkdir()
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    with open(wd / "stdout", "wb") as out:
        p = procs.start([built("zembhost"), "01", str(2**32 + fd)], cwd=str(wd), env=env,
                        stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                        pass_fds=(fd,))
    hostend.close()
    d = dos().connect()
    d.data.sendall(b"secret")
    assert recv_for(caller, 1.5) == b""
    d.stop()
    assert p.wait(timeout=5) == 0
    assert b"Comhandle : 2147483647 " in (wd / "stdout").read_bytes()
    log = (wd / "ZEMBHOST.LOG").read_bytes()
    assert b"? ASYNC_GetDCBInfo failed with rc=6" in log


@pytest.mark.parametrize("text,want", [
    ("-abortinactive=99999999999", 2147483647),
    ("-abortinactive=-99999999999", -2147483648),
    ("-abortkey=99999999999", 255),
])
def test_option_numbers_past_32_bits_saturate(host, dos, text, want):
    h = host(text)
    d = dos().connect()
    d.stop()
    assert h.wait(5) == 0
    field = b"Abortkey" if b"abortkey" in text.encode() else b"Abortinactive"
    assert b"%s : %d" % (field, want) in h.out()
