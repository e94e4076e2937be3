#!/usr/bin/python3
"""zembvdm: runs one DOS command line in a headless DOS session (our DOSBox).

    zembvdm [--dir DIR] [--window] [--cycles N] [--print-config] [--] DOS command line

Drive C: is DIR (default: the current directory), Y: holds the system's DOS
programs and is on the PATH, and every $ZEMB_DRIVE_X names a directory
mounted as drive X (read again at every find-first, for flag files). DOS
programs reach the host's pipes in $ZEMB_PIPEDIR (default /tmp/zemb-<uid>).

Exit status: the DOS command's errorlevel (0-255); 255 also when a program
ends the session with INT 19h (DOSBox prints "Reboot requested"); 125 when the
DOS session could not be started or failed; 127 when DOS found no such
command; 128+N when ended by signal N.
"""
import ctypes
import os
import signal
import stat
import subprocess
import sys

HERE = os.path.dirname(os.path.realpath(__file__))
DOSBOX = os.path.join(HERE, "dosbox")
DOSDIR = os.path.join(HERE, "dos")
SYSTEM_DRIVE = "Y"
EXIT_FAILED = 125
EXIT_NOCOMMAND = 127
# DOS drive letters the session uses itself: C (the door), Y (ours), Z (DOSBox).
RESERVED_DRIVES = ("C", SYSTEM_DRIVE, "Z")
PR_SET_PDEATHSIG = 1
# DOSBox keeps its AUTOEXEC.BAT in a 4096-byte buffer, each line with CR LF,
# and aborts the whole session when the lines do not fit (measured: a few
# bytes short of 4096 already fail).  The command line is checked against
# this room, with a margin, before the session starts.
AUTOEXEC_ROOM = 4096 - 16


def fail(msg):
    sys.stderr.write("zembvdm: %s\n" % msg)
    sys.exit(EXIT_FAILED)


def usage():
    sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
    sys.exit(2)


def parse(argv):
    opts = {"dir": os.getcwd(), "window": False, "cycles": None, "print": False}
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--":
            i += 1
            break
        if a in ("--dir", "--cycles") and i + 1 < len(argv):
            opts[a[2:]] = argv[i + 1]
            i += 2
        elif a.startswith("--dir="):
            opts["dir"] = a[6:]
            i += 1
        elif a.startswith("--cycles="):
            opts["cycles"] = a[9:]
            i += 1
        elif a == "--window":
            opts["window"] = True
            i += 1
        elif a == "--print-config":
            opts["print"] = True
            i += 1
        elif a in ("-h", "--help"):
            usage()
        elif a.startswith("--"):
            sys.stderr.write("zembvdm: unknown option %s\n" % a)
            usage()
        else:
            break
    command = " ".join(argv[i:])
    if opts["cycles"] is not None:
        if not opts["cycles"].isdigit() or not 100 <= int(opts["cycles"]) <= 10000000:
            fail("--cycles needs a number from 100 to 10000000")
    return opts, command


def dospath(path, what):
    """A host directory as MOUNT takes it: absolute, existing, quotable."""
    path = os.path.abspath(path)
    if not os.path.isdir(path):
        fail("%s %s is not a directory" % (what, path))
    if any(c in path for c in '"\r\n'):
        fail("%s %s has a character DOS cannot mount (quote or line break)" % (what, path))
    return path


def extra_drives():
    drives = []
    for name in sorted(os.environ):
        if not name.startswith("ZEMB_DRIVE_"):
            continue
        letter = name[len("ZEMB_DRIVE_"):]
        if len(letter) != 1 or not "A" <= letter <= "Z" or letter in RESERVED_DRIVES:
            fail("%s: the drive letter must be one of A-X other than C and %s" % (name, SYSTEM_DRIVE))
        drives.append((letter, dospath(os.environ[name], name)))
    return drives


def pipedir():
    d = os.environ.get("ZEMB_PIPEDIR")
    return d if d else "/tmp/zemb-%d" % os.geteuid()


def warn_if_pipedir_shared(d):
    """DOS programs refuse pipes in a directory others may enter; say why here."""
    try:
        st = os.lstat(d)
    except FileNotFoundError:
        return
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid() or st.st_mode & 0o077:
        sys.stderr.write("zembvdm: warning: pipe directory %s is not private to this user "
                         "(mode 0700, owned by us); DOS programs cannot open pipes there\n" % d)


def called(command):
    """The command as the start-up batch runs it: through CALL, so that a
    batch file (a door's .BAT) returns to the start-up batch, which then ends
    the session. Without CALL, DOS would go on with the door's batch file in
    place of ours, never reach our EXIT, and leave the session at a prompt.
    CALL runs .COM and .EXE programs and internal commands as they are."""
    words = command.split(None, 1)
    if words and words[0].upper() == "CALL":
        return command
    return "CALL " + command.strip()


def config(opts, command):
    cycles = "max" if opts["cycles"] is None else "fixed %s" % opts["cycles"]
    core = "dynamic" if opts["cycles"] is None else "normal"
    lines = [
        "[sdl]",
        "fullscreen=false",
        "output=surface",
        "autolock=false",
        "waitonerror=false",
        "priority=normal,normal",
        "[dosbox]",
        "machine=svga_s3",
        "memsize=16",
        "[render]",
        "frameskip=0",
        "aspect=false",
        "scaler=none",
        "[cpu]",
        "core=%s" % core,
        "cputype=auto",
        "cycles=%s" % cycles,
        "[mixer]",
        "nosound=true",
        "[midi]",
        "mpu401=none",
        "mididevice=none",
        "[sblaster]",
        "sbtype=none",
        "oplmode=none",
        "[gus]",
        "gus=false",
        "[speaker]",
        "pcspeaker=false",
        "tandy=off",
        "disney=false",
        "[joystick]",
        "joysticktype=none",
        "[serial]",
        "serial1=disabled",
        "serial2=disabled",
        "serial3=disabled",
        "serial4=disabled",
        "[dos]",
        "xms=true",
        "ems=true",
        "umb=true",
        "keyboardlayout=none",
        "pipedir=%s" % pipedir(),
        "[ipx]",
        "ipx=false",
        "[autoexec]",
        "@echo off",
        'mount C "%s"' % dospath(opts["dir"], "--dir"),
        'mount %s "%s"' % (SYSTEM_DRIVE, dospath(DOSDIR, "the DOS programs' directory")),
    ]
    for letter, path in extra_drives():
        lines.append('mount %s "%s" -nocachedir' % (letter, path))
    lines += [
        "C:",
        "path %s:\\;Z:\\" % SYSTEM_DRIVE,
        # The autoexec is a batch file: doubled, a percent sign stays literal,
        # as on the DOS prompt.
        called(command).replace("%", "%%"),
        "exit",
    ]
    return "\n".join(lines) + "\n"


def autoexec_size(conf):
    """Bytes the configuration's autoexec lines take in DOSBox's buffer."""
    lines = conf.split("[autoexec]\n", 1)[1].split("\n")
    return sum(len(line.encode()) + 2 for line in lines if line)


def set_pdeathsig():
    """DOSBox ends with us even if we are killed outright."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except OSError:
        pass


LOG_KEEP = 65536


def main():
    child = None
    ended_by = []

    def stop(signum, _frame):
        ended_by.append(signum)
        if child is not None and child.poll() is None:
            child.terminate()

    # First of all, so that no signal can leave DOSBox behind.
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, stop)

    opts, command = parse(sys.argv[1:])
    if "\r" in command or "\n" in command:
        fail("the DOS command line may not contain line breaks")
    if opts["print"]:
        sys.stdout.write(config(opts, command))
        return 0
    if not command.strip():
        usage()
    if not os.access(DOSBOX, os.X_OK):
        fail("cannot start the DOS session: %s is missing (run make)" % DOSBOX)
    text = config(opts, command)
    over = autoexec_size(text) - AUTOEXEC_ROOM
    if over > 0:
        fail("the DOS command line is %d characters too long for the DOS session" % over)
    conf = text.encode()
    warn_if_pipedir_shared(pipedir())

    # The configuration reaches DOSBox through a pipe that it reads once at
    # start, so the session leaves no file behind, even when killed outright.
    confread, confwrite = os.pipe()
    os.write(confwrite, conf)      # far below a pipe's capacity
    os.close(confwrite)
    env = dict(os.environ)
    if not opts["window"]:
        env["SDL_VIDEODRIVER"] = "dummy"
        env["SDL_AUDIODRIVER"] = "dummy"
    if ended_by:
        return 128 + ended_by[0]
    try:
        # DOSBox's console chatter is kept and shown only when the session fails.
        child = subprocess.Popen([DOSBOX, "-conf", "/dev/fd/%d" % confread], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, pass_fds=(confread,),
                                 preexec_fn=set_pdeathsig)
    except OSError as e:
        fail("cannot start the DOS session: %s" % e)
    finally:
        os.close(confread)
    if ended_by:
        child.terminate()
    log = b""
    while True:
        chunk = child.stdout.read1(65536)
        if not chunk:
            break
        log = (log + chunk)[-LOG_KEEP:]
    rc = child.wait()

    if ended_by:
        return 128 + ended_by[0]
    if rc < 0 or rc == EXIT_FAILED:
        sys.stderr.write(log.decode("latin-1"))
    if rc < 0:
        sys.stderr.write("zembvdm: the DOS session died of signal %d\n" % -rc)
        return EXIT_FAILED
    if rc == EXIT_FAILED:
        sys.stderr.write("zembvdm: the DOS session reported a fatal error (or errorlevel 125)\n")
    elif rc == EXIT_NOCOMMAND:
        sys.stderr.write("zembvdm: DOS found no such command: %s (or errorlevel 127)\n" % command)
    return rc


if __name__ == "__main__":
    sys.exit(main())
