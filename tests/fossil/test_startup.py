"""ZEMBPORT's command line and start-up in the DOS session, without a host."""
import time


def test_usage(node):
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 > OUT.TXT\n")
    assert node.start_dos("CALL RUN.BAT").wait(timeout=60) == 0
    lines = node.read("OUT.TXT").split(b"\r\n")
    assert lines[0].startswith(b"Syntax : ZEMBPORT [-RELEASE=<nn>] [speedy] NodeNo")
    assert lines[3] == b"Example : ZEMBPORT -FAST 01 hello.bat xyz abc def"


def test_no_host_times_out_with_exit_code_3(node):
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT -release=100 -creep 02 x.bat > OUT.TXT\n")
    start = time.time()
    assert node.start_dos("CALL RUN.BAT").wait(timeout=90) == 3
    took = time.time() - start
    lines = node.read("OUT.TXT").split(b"\r\n")
    assert lines[:3] == [b"ReleaseBase=100ms", b"ZEMBPORT v0.5rev1",
                         b"Waiting for data-pipe \\PIPE\\ZEMBOUT.02 to be installed. Press ESC to abort."]
    assert lines[3] == b"Timeout on Pipe \\PIPE\\ZEMBOUT"
    assert 25 < took < 80, f"about 30 seconds of retries, took {took:.1f}s"
