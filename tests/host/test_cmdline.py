"""Command line, usage text, options and refusals of bad arguments."""
import os
import subprocess

import pytest

from hostlib import built

USAGE = (
    b"ZEMBHOST v0.5rev1\n"
    b"syntax  : ZEMBHOST <nodeid> <com-handle> [-abortkey=<n>] [-log=<name>] \n"
    b"                                         [-abortinactive=<n>]\n"
    b"example : ZEMBHOST 01 5 -log=c:\\logs\\zembhost.log -abortkey=24\n\n"
    b"<nodeid> is used to distinguish multiple lines (Maximus parameter %K)\n\n"
    b"<com-handle> is a file handle of the port      (Maximus parameter %P)\n\n"
    b"-abortkey specifies a key (ascii-code) which will abort the door session if\n"
    b"          pressed twice (example: -abortkey=24  -> two times ^X aborts)\n\n"
    b"-log=name specifies an alternative name and path for the zembhost logfile\n"
    b"          default is 'zembhost.log'\n\n-abortinactive=<n>\n"
    b"          specifies the number of inactive 10 second intervals after which\n"
    b"          the door will be terminated\n\n"
    b"Do not forget to start the ZEMBPORT/ZEMBDOOR-session before starting ZEMBHOST\n"
    b"ZEMBHOST will timeout after 40 seconds if no Dos-Session has responded so far.\n"
)


def run(args, cwd, timeout=10):
    return subprocess.run([built("zembhost")] + args, cwd=cwd, capture_output=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


@pytest.mark.parametrize("args", [[], ["01"]])
def test_usage_text_and_exit_code(args, tmp_path, pipedir):
    r = run(args, tmp_path)
    assert r.returncode == 1
    assert r.stdout == USAGE
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("args,says", [
    (["0123456789", "5"], b"longer than 9"),
    (["", "5"], b"empty"),
    (["..", "5"], b".."),
    (["a/b", "5"], b"not allowed"),
    (["a\\b", "5"], b"not allowed"),
    (["c:x", "5"], b"not allowed"),
    (["a\x01", "5"], b"control character"),
    (["01", "5", "-log=" + "l" * 128], b"127"),
    (["01", "5", "flags", "d" * 245], b"255"),
])
def test_bad_arguments_refused_before_anything_is_touched(args, says, tmp_path, pipedir):
    r = run(args, tmp_path)
    assert r.returncode == 1
    assert says in r.stdout
    # no log, no flag file (the first, good flag directory was not acted on), no pipe
    assert os.listdir(tmp_path) == []
    assert os.listdir(pipedir) == []


def test_flag_file_that_cannot_be_created(tmp_path, pipedir):
    r = run(["01", "0", "no-such-dir"], tmp_path)
    assert r.returncode == 1
    assert r.stdout == b"Unable to create file 'no-such-dir\\ZEMBNOPE.01'!!\n"
    assert os.listdir(tmp_path) == []
