/*
 * Sets up and tears down one test's link. linkstart makes a private directory, points the
 * simulated machine and ZEMB_PIPEDIR at it, resets the link globals and listens on the two Unix
 * sockets of node T; with connect it also opens both pipes from the DOS side and accepts them.
 * linkstop closes the descriptors that are open and removes the directory. hostread, hostwrite and
 * hostpending act as the host's end of the pipes, and hostread fails the test instead of blocking
 * past its timeout. linkstop relies on the directory and descriptors that linkstart filled in.
 */
#include "linkpipe.h"
#include "dossim.h"
#include "linkstate.h"
#include "sdaswap.h"
#include "pacing.h"
#include "fossil.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A leftover socket file is unlinked before bind; a failure is recorded in the test but the
// descriptor is still returned.
static int listenon(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    unlink(path.c_str());
    if (bind(fd, (struct sockaddr *)&a, sizeof a) != 0 || listen(fd, 4) != 0)
        ADD_FAILURE() << "cannot listen on " << path;
    return fd;
}

// Restores the start values a fresh run has (180, 540, FFFFh, ReleaseBase 50, default speedy mode)
// so no test sees another's state.
static void resetlink()
{
    carrier = false;
    ioerror = 0;
    dataflagname[0] = idleflagname[0] = 0;
    txcount = rxcount = 0;
    txsince = lastpoll = lastactivity = 0;
    ReleaseBase = 50;
    setspeedy(speedydefault);
    lastrelease = windowstart = 0;
    windowchars = 0;
    inhandler = diskbusy = netcritical = 0;
    critbits = 0;
    dosentered = swappedindos = false;
    inactivitycount = 180;
    losscount = 540;
    heldkey = 0xFFFF;
}

void linkstart(hostlink *h, bool connect)
{
    char tmpl[] = "/tmp/zemb-unit-XXXXXX";
    h->dir = mkdtemp(tmpl);
    h->root = h->dir + "/c";
    mkdir(h->root.c_str(), 0700);
    setenv("ZEMB_PIPEDIR", h->dir.c_str(), 1);
    simreset();
    simsetroot(h->root.c_str());
    resetlink();
    h->datalisten = listenon(h->dir + "/ZEMBOUT.T");
    h->siglisten = listenon(h->dir + "/ZEMBSIG.T");
    if (!connect)
        return;
    // The listening sockets already exist, so the DOS side's opens can connect before the accepts.
    ASSERT_EQ(doscreate("\\PIPE\\ZEMBOUT.T", 0, &datapipe), 0);
    ASSERT_EQ(doscreate("\\PIPE\\ZEMBSIG.T", 0, &signalpipe), 0);
    h->data = accept(h->datalisten, nullptr, nullptr);
    h->sig = accept(h->siglisten, nullptr, nullptr);
    carrier = true;
}

void linkstop(hostlink *h)
{
    simreset();
    // Only open descriptors are closed, and all four become -1 afterwards.
    for (int fd : {h->data, h->sig, h->datalisten, h->siglisten})
        if (fd >= 0)
            close(fd);
    h->data = h->sig = h->datalisten = h->siglisten = -1;
    std::string cmd = "rm -rf '" + h->dir + "'";
    if (system(cmd.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << h->dir;
}

std::vector<uint8_t> hostread(int fd, size_t n, int ms)
{
    std::vector<uint8_t> out;
    while (out.size() < n) {
        struct pollfd p = {fd, POLLIN, 0};
        // The timeout applies to each wait, not to the whole read, and each read asks only for the
        // bytes still missing.
        if (poll(&p, 1, ms) <= 0) {
            ADD_FAILURE() << "host read timed out after " << out.size() << " of " << n;
            break;
        }
        uint8_t buf[4096];
        size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
        ssize_t r = read(fd, buf, want);
        if (r <= 0) {
            ADD_FAILURE() << "host read ended after " << out.size() << " of " << n;
            break;
        }
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

void hostwrite(int fd, const std::vector<uint8_t> &bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

size_t hostpending(int fd)
{
    int n = 0;
    // If the ioctl fails, n stays 0.
    ioctl(fd, FIONREAD, &n);
    return (size_t)n;
}
