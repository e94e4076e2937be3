"""Fatal events: the handler's log line and its text on handle 2, and the
process ends as the signal would end it, with no end line."""
import ctypes
import os
import signal

import pytest

from hostlib import LEAD_END, recv_exact, wait_for


@pytest.mark.parametrize("sig,logtext,screen", [
    (signal.SIGINT, b"* Zembhost aborted by Ctrl+C", b"Zembhost: Aborted by Ctrl+C\n\r"),
    (signal.SIGQUIT, b"* Zembhost-Session aborted by Ctrl+Break",
     b"Zembhost: Aborted by Ctrl+Break\n\r"),
    (signal.SIGTERM, b"* Zembhost-Session killed (Overeye ??, Carrier Lost ??)",
     b"Zembhost: Session killed.  \n\r"),
    (signal.SIGHUP, b"* Zembhost-Session killed (Overeye ??, Carrier Lost ??)",
     b"Zembhost: Session killed.  \n\r"),
    (signal.SIGSEGV, b"* Zembhost did an Access Violation", b"Zembhost: Access Violation\n\r"),
])
def test_fatal_event(start_host, dos, sig, logtext, screen):
    host = start_host()
    d = dos().connect()
    host.caller.sendall(b"x")
    assert recv_exact(d.data, 1) == b"x"
    if sig == signal.SIGSEGV:
        # a fault belongs to the thread that made it: aim it at the main thread
        libc = ctypes.CDLL(None, use_errno=True)
        tgkill = {"x86_64": 234, "aarch64": 131}[os.uname().machine]
        assert libc.syscall(tgkill, host.proc.pid, host.proc.pid, int(sig)) == 0
    else:
        host.proc.send_signal(sig)
    rc = host.wait(5)
    assert rc == -sig
    texts = host.loglines()
    assert texts[-1] == logtext
    assert not any(t.startswith(LEAD_END) for t in texts)
    assert host.err() == screen


def test_fatal_event_while_waiting_for_the_dos_side(start_host):
    host = start_host()
    wait_for(lambda: host.log(), 5, "start line")
    host.proc.send_signal(signal.SIGINT)
    assert host.wait(5) == -signal.SIGINT
    assert host.loglines()[-1] == b"* Zembhost aborted by Ctrl+C"
