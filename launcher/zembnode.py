#!/usr/bin/python3
"""zembnode: a small stand-in for a BBS that hands telnet callers to doors.

It listens for callers, gives each one a free node id, and starts that
node's two halves: zembhost with the caller's socket as the COM handle, and
zembvdm running ZEMBPORT (a FOSSIL door) or ZEMBDOOR (a screen door) in a DOS
session. A node ends when both have ended; a half left alone is given time
to follow and is then stopped. Ctrl+C ends every node and the launcher."""
import argparse
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# How long a DOS session may run on after its host has ended: ZEMBPORT's
# link watchdog restarts the DOS machine about 30 s after the link is lost,
# but the door usually ends at once when it sees the carrier gone.
SESSION_GRACE = 35.0
# How long a host may run on after its DOS session has ended: it notices
# the closed signal pipe within about two seconds.
HOST_GRACE = 5.0


def say(text):
    print(time.strftime("%H:%M:%S ") + text, flush=True)


def parse_addr(text):
    host, _, port = text.rpartition(":")
    return (host or "127.0.0.1", int(port))


# The launcher's state: its listening sockets (socket -> door kind) and the
# running nodes (node id -> node). A node is a dict: its door kind,
# caller, the host and DOS session processes and when each was seen ended.
listeners = {}
nodes = {}


def stop_group(proc, sig):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass


def free_nodeid(maxnodes):
    for n in range(1, maxnodes + 1):
        nodeid = "%02d" % n
        if nodeid not in nodes:
            return nodeid
    return None


def listen(addr, kind):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(addr)
    s.listen(8)
    listeners[s] = kind


def start_node(a, conn, peer, kind):
    nodeid = free_nodeid(a.max_nodes)
    if nodeid is None:
        conn.sendall(b"\r\nAll nodes are busy, please call again later.\r\n")
        conn.close()
        say("caller %s:%d turned away: all %d nodes busy" % (peer[0], peer[1], a.max_nodes))
        return
    fd = conn.fileno()
    host_cmd = [a.zembhost, nodeid, str(fd), "-telnet"]
    if a.abortinactive:
        host_cmd.append("-abortinactive=%d" % a.abortinactive)
    host_cmd.append("-log=" + a.log)
    if kind == "screen":
        dos_cmd = ["ZEMBDOOR", nodeid] + a.screen_door.split()
    else:
        dos_cmd = ["ZEMBPORT", nodeid] + a.fossil_door.split()
    vdm_cmd = [a.zembvdm, "--dir", a.door_dir, "--"] + dos_cmd
    out = None if a.verbose else subprocess.DEVNULL
    # Each half in its own process group, so that a Ctrl+C typed at the
    # launcher reaches only the launcher, which then ends the nodes in order.
    host = subprocess.Popen(host_cmd, pass_fds=(fd,), stdin=subprocess.DEVNULL,
                            stdout=out, stderr=out, start_new_session=True)
    conn.close()  # the host owns the line now
    vdm = subprocess.Popen(vdm_cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                           start_new_session=True)
    nodes[nodeid] = {"kind": kind, "peer": peer, "host": host, "vdm": vdm,
                     "started": time.time(), "host_ended": None, "vdm_ended": None}
    say("node %s: %s door for caller %s:%d" % (nodeid, kind, peer[0], peer[1]))


def sayended(nodeid, node):
    say("node %s: ended after %.1f s (host exit %s, DOS session exit %s)" % (
        nodeid, time.time() - node["started"], node["host"].returncode, node["vdm"].returncode))


def reap():
    now = time.time()
    for nodeid, node in list(nodes.items()):
        host, vdm = node["host"], node["vdm"]
        if node["host_ended"] is None and host.poll() is not None:
            node["host_ended"] = now
        if node["vdm_ended"] is None and vdm.poll() is not None:
            node["vdm_ended"] = now
        if node["host_ended"] is not None and node["vdm_ended"] is None \
                and now - node["host_ended"] > SESSION_GRACE:
            stop_group(vdm, signal.SIGKILL)
        if node["vdm_ended"] is not None and node["host_ended"] is None \
                and now - node["vdm_ended"] > HOST_GRACE:
            stop_group(host, signal.SIGTERM)
        if node["host_ended"] is not None and node["vdm_ended"] is not None:
            del nodes[nodeid]
            sayended(nodeid, node)


def wait_ended(procs, timeout):
    """Waits until every process given has ended or the time is up."""
    deadline = time.time() + timeout
    for p in procs:
        try:
            p.wait(timeout=max(0.01, deadline - time.time()))
        except subprocess.TimeoutExpired:
            pass


def stop_all():
    """Ends every node the way a hang-up from the DOS side would: the DOS
    sessions first, so that each host sees its pipes close, ends on its own
    and leaves a complete log; a host that does not is stopped."""
    hosts = [n["host"] for n in nodes.values()]
    vdms = [n["vdm"] for n in nodes.values()]
    for p in vdms:
        stop_group(p, signal.SIGTERM)
    wait_ended(vdms, 5)
    wait_ended(hosts, HOST_GRACE)
    for p in hosts:
        stop_group(p, signal.SIGTERM)
    wait_ended(hosts, 3)
    for p in hosts + vdms:
        stop_group(p, signal.SIGKILL)
    wait_ended(hosts + vdms, 5)
    for nodeid, node in sorted(nodes.items()):
        sayended(nodeid, node)
    nodes.clear()


def run(a):
    listen(parse_addr(a.listen), "fossil")
    if a.screen_listen:
        listen(parse_addr(a.screen_listen), "screen")
    for s, kind in listeners.items():
        host, port = s.getsockname()[:2]
        say("%s door: connect with `telnet %s %d`" % (
            "FOSSIL" if kind == "fossil" else "screen", "localhost" if host == "127.0.0.1" else host, port))
    say("Ctrl+C ends the launcher and its nodes.")
    while True:
        ready, _, _ = select.select(list(listeners), [], [], 0.25)
        for s in ready:
            conn, peer = s.accept()
            start_node(a, conn, peer, listeners[s])
        reap()


def main():
    build = os.environ.get("ZEMB_BUILD", HERE)
    p = argparse.ArgumentParser(description="Hands telnet callers to DOS doors, one node each.")
    p.add_argument("--listen", default="127.0.0.1:2323", help="address:port for the FOSSIL door (default %(default)s)")
    p.add_argument("--screen-listen", default="127.0.0.1:2324",
                   help="address:port for the screen door; empty for none (default %(default)s)")
    p.add_argument("--max-nodes", type=int, default=8, help="most callers at once (default %(default)s)")
    p.add_argument("--door-dir", default=os.path.join(build, "dos"), help="directory mounted as C: in the DOS session")
    p.add_argument("--fossil-door", default="FOSSDOOR.BAT", help="FOSSIL door command line (default %(default)s)")
    p.add_argument("--screen-door", default="SCRNDOOR.COM", help="screen door command line (default %(default)s)")
    p.add_argument("--abortinactive", type=int, default=0, help="zembhost -abortinactive= for each node")
    p.add_argument("--log", default=os.path.join(build, "ZEMBHOST.LOG"), help="host log shared by all nodes")
    p.add_argument("--zembhost", default=os.path.join(build, "zembhost"))
    p.add_argument("--zembvdm", default=os.path.join(build, "zembvdm"))
    p.add_argument("--verbose", action="store_true", help="show the hosts' and DOS sessions' own output")
    args = p.parse_args()
    if not 1 <= args.max_nodes <= 99:
        p.error("--max-nodes must be 1 to 99")

    # Our nodes' pipes go into a directory of our own unless one is given,
    # so that node 01 here is never confused with a node 01 of another
    # installation on this machine.
    ownpipedir = None
    if not os.environ.get("ZEMB_PIPEDIR"):
        ownpipedir = tempfile.mkdtemp(prefix="zembnode-")
        os.environ["ZEMB_PIPEDIR"] = ownpipedir

    def on_signal(signum, frame):
        raise KeyboardInterrupt

    # SIGINT explicitly too: a launcher started in the background by a shell
    # script inherits it ignored
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    try:
        return serve(args)
    finally:
        if ownpipedir:
            shutil.rmtree(ownpipedir, ignore_errors=True)


def serve(args):
    """Runs the launcher until Ctrl+C or SIGTERM; ends every node."""
    try:
        run(args)
    except KeyboardInterrupt:
        # a second Ctrl+C while the nodes are being ended changes nothing
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        say("stopping: ending %d node(s)" % len(nodes))
    except OSError as e:
        print("zembnode: %s" % e, file=sys.stderr)
        stop_all()
        return 1
    stop_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
