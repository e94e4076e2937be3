"""Flag mode: input announced by the data flag file in a directory that the
host and the DOS session both reach (drive F:)."""
import os

from fossilhelpers import recv_until


def test_echo_through_flag_mode(node):
    flags = os.path.join(node.root, "flags")
    os.makedirs(flags)
    node.env["ZEMB_DRIVE_F"] = flags
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR ECHO > PORT.TXT\n")
    node.start_host("F:\\")
    node.start_dos("CALL RUN.BAT")
    recv_until(node.caller, b"ZEMBPORT v0.5rev1", 60)
    got = b""
    for i in range(5):
        chunk = f"batch {i} ".encode() * 20
        node.caller.sendall(chunk)
        got = recv_until(node.caller, chunk, 20)
    node.caller.sendall(b"+++END+++")
    recv_until(node.caller, b"+++END+++", 20)
    assert node.vdm.wait(timeout=30) == 0
    node.host.wait(timeout=10)
    assert b"Flagfile : F:\\ZEMBDATA.01" in node.read("PORT.TXT")
    names = sorted(os.listdir(flags))
    assert names == ["ZEMBNOPE.01"], "the flag file is back under its idle name"
