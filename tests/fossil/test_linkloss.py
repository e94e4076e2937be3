"""The host gone in the middle of a session, and a door that stops calling
INT 14h."""
import os
import signal
import time

from fossilhelpers import recv_until


def test_door_that_ends_after_carrier_loss_gives_exit_code_2(node):
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR WAITCD > PORT.TXT\n")
    node.start_host()
    node.start_dos("CALL RUN.BAT")
    recv_until(node.caller, b"waits for the carrier", 60)
    os.killpg(node.host.pid, signal.SIGKILL)
    assert node.vdm.wait(timeout=30) == 2
    port = node.read("PORT.TXT")
    assert b"FOSSDOOR: carrier lost" in port, "the door saw DCD drop in the status word"
    assert b"Zembport: Carrier lost" in port


def test_door_that_keeps_running_is_ended_by_int19(node):
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR WAITCD 120\n")
    node.start_host()
    node.start_dos("CALL RUN.BAT")
    recv_until(node.caller, b"waits for the carrier", 60)
    os.killpg(node.host.pid, signal.SIGKILL)
    killed = time.time()
    rc = node.vdm.wait(timeout=90)
    took = time.time() - killed
    assert rc == 255, "the session ended with INT 19h"
    assert 25 < took < 60, f"about 30 seconds after the link was lost, took {took:.1f}s"


def test_silent_door_is_reported_and_ended_by_the_inactivity_limit(node):
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR IDLE 120\n")
    node.start_host("-abortinactive=2")
    start = time.time()
    node.start_dos("CALL RUN.BAT")
    node.host.wait(timeout=90)
    took = time.time() - start
    lines = [l for l in node.log().split(b"\r\n") if b"Door inactive for 10 seconds" in l]
    assert len(lines) >= 2
    assert 15 < took < 60, f"two 10-second intervals, took {took:.1f}s"


def test_timer_report_during_a_long_call_gets_the_busy_reply(node):
    """A door waiting inside 02h makes no new INT 14h call; the timer's
    inactivity request then re-enters INT 14h, is turned away by the busy
    guard and sends nothing, and the door goes on normally."""
    node.write("RUN.BAT", "@ECHO OFF\nZEMBPORT 01 FOSSDOOR ECHOCHAR > PORT.TXT\n")
    node.start_host()
    node.start_dos("CALL RUN.BAT")
    recv_until(node.caller, b"ZEMBPORT v0.5rev1", 60)
    time.sleep(12)
    node.caller.sendall(b"x+++END+++")
    recv_until(node.caller, b"x+++END+++", 20)
    assert node.vdm.wait(timeout=30) == 0
    node.host.wait(timeout=10)
    assert b"Door inactive" not in node.log()
    assert b"Zembport ended." in node.read("PORT.TXT")
