"""Fixtures for the host's end-to-end tests (helpers in hostlib)."""
import os
import socket
import subprocess

import pytest

from hostlib import Host, built, dos  # noqa: F401 (dos: the fake DOS side's fixture)


@pytest.fixture
def start_host(procs, pipedir, tmp_path):
    """start_host(*args, node="01", com="socket"|"pty"|"none", env=None, comfd=None)
    runs zembhost NODE HANDLE ARGS... in its own directory."""
    made = []
    count = [0]

    def start(*args, node="01", com="socket", env=None, comfd=None, workdir=None,
              stdin=subprocess.DEVNULL):
        count[0] += 1
        wd = workdir or str(tmp_path / f"host-{count[0]}")
        os.makedirs(wd, exist_ok=True)
        caller = None
        pass_fds = ()
        if com == "socket":
            caller, hostend = socket.socketpair()
            made.append(hostend)
            fd = hostend.fileno()
        elif com == "pty":
            import pty
            import tty
            caller, slave = pty.openpty()
            # the BBS hands over a line in raw mode, reads waiting for one byte
            tty.setraw(slave)
            made.append(slave)
            fd = slave
        else:
            fd = 0
        handle = "0"
        extra = None
        if fd:
            if comfd is not None:
                # a handle number of the test's choice, for the exec tests' command lines
                try:
                    os.fstat(comfd)
                    raise AssertionError(f"handle {comfd} is in use in the test process")
                except OSError:
                    pass
                os.dup2(fd, comfd)
                extra = comfd
                fd = comfd
            pass_fds = (fd,)
            handle = str(fd)
        e = dict(os.environ)
        e.pop("COMSPEC", None)
        if env:
            e.update(env)
        argv = [built("zembhost"), node, handle] + list(args)
        with open(os.path.join(wd, "stdout"), "wb") as out, open(os.path.join(wd, "stderr"), "wb") as err:
            p = procs.start(argv, cwd=wd, env=e, stdin=stdin, stdout=out,
                            stderr=err, pass_fds=pass_fds)
        if extra is not None:
            os.close(extra)
        # the parent's copy of the host's end must go, or the caller never sees a hangup
        if com == "socket":
            made.pop().close()
        elif com == "pty":
            os.close(made.pop())
        return Host(p, wd, caller, node)

    yield start
