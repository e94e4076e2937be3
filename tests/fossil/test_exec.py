"""ZEMBRUN from the door's batch: the host runs a native program with %P and
%K replaced and the exit code comes back as the errorlevel."""
import os

ERRORLEVEL_BATCH = """@ECHO OFF
ZEMBRUN {prog} handle=%%P node=%%K > RUN.TXT
IF ERRORLEVEL 8 GOTO OTHER
IF ERRORLEVEL 7 GOTO SEVEN
:OTHER
ECHO OTHER > RESULT.TXT
GOTO END
:SEVEN
ECHO SEVEN > RESULT.TXT
:END
"""


def test_zembrun_has_the_host_run_a_program_and_returns_its_code(node):
    out = os.path.join(node.root, "args.txt")
    prog = os.path.join(node.root, "prog.sh")
    with open(prog, "w") as f:
        f.write(f"#!/bin/sh\necho \"$@\" > {out}\nexit 7\n")
    os.chmod(prog, 0o755)
    node.write("DOOR.BAT", ERRORLEVEL_BATCH.format(prog=prog))
    node.start_host(node="05")
    node.start_dos("ZEMBPORT 05 DOOR.BAT > PORT.TXT")
    assert node.vdm.wait(timeout=90) == 0
    node.host.wait(timeout=10)
    assert node.read("RESULT.TXT").strip() == b"SEVEN"
    run = node.read("RUN.TXT")
    assert b"ZEMBRUN Returning with Errorlevel : 7" in run
    with open(out) as f:
        args = f.read().split()
    assert args[1] == "node=05"
    assert args[0].startswith("handle=") and args[0][7:].isdigit()


def test_zembrun_without_a_resident_service(node):
    node.write("RUN.BAT", "@ECHO OFF\nZEMBRUN prog a   b > RUN.TXT\n")
    assert node.start_dos("CALL RUN.BAT").wait(timeout=60) == 99
    lines = node.read("RUN.TXT").split(b"\r\n")
    assert lines[1] == b"ZEMBRUN Executing : prog a b "
    assert lines[2] == b"ZEMBRUN Error: ZembPort/ZembDoor not loaded"
