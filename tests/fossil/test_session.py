"""A caller, zembhost, zembvdm, ZEMBPORT and the sample FOSSIL door, all real
processes: the door's traffic, its end, and the end line of the host."""
import re

from fossilhelpers import LEAD_END, recv_until


def test_caller_types_and_sees_the_door(node):
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR ECHO > PORT.TXT\n")
    node.start_host()
    node.start_dos("CALL RUN.BAT")
    recv_until(node.caller, b"ZEMBPORT v0.5rev1", 60)
    payload = bytes(range(256)) + b"hello caller\r\n"
    node.caller.sendall(payload + b"+++END+++")
    got = recv_until(node.caller, b"+++END+++", 30)
    assert payload in got, "the door echoes every byte unchanged"
    assert node.vdm.wait(timeout=30) == 0
    assert node.host.wait(timeout=10) == 0
    port = node.read("PORT.TXT")
    for text in (b"ZEMBPORT v0.5rev1", b"ZEMBOUT installed", b"ZEMBSIG installed",
                 b"Flagfile : \r\n", b"Zembo Fossil Installed", b"Sending Stop-Signal",
                 b"Zembport ended."):
        assert text in port
    end = [line for line in node.log().split(b"\r\n") if LEAD_END in line]
    assert len(end) == 1
    m = re.search(rb"bytes sent: +(\d+), bytes received: +(\d+)", end[0])
    assert m, end[0]
    assert int(m.group(2)) >= len(payload) + 9
    assert int(m.group(1)) >= len(payload) + 9


def test_block_and_character_writes_arrive_in_order(node):
    node.write("RUN.BAT", "@ECHO OFF\nFOSSDOOR PATTERN 5000 BLOCK\nFOSSDOOR PATTERN 700 CHAR\n"
                          "FOSSDOOR PATTERN 300 NOWAIT\n")
    node.start_host()
    node.start_dos("ZEMBPORT -DYNAMIC 01 RUN.BAT")
    assert node.vdm.wait(timeout=90) == 0
    node.host.wait(timeout=10)
    node.caller.settimeout(2)
    got = bytearray()
    try:
        while True:
            chunk = node.caller.recv(65536)
            if not chunk:
                break
            got += chunk
    except OSError:
        pass
    want = b"".join(bytes(k % 256 for k in range(n)) for n in (5000, 700, 300))
    start = got.find(bytes(range(64)))
    assert start >= 0
    assert bytes(got[start:start + len(want)]) == want
