/*
 * Tests the layer's COM-port emulation on ptys and socket pairs. It covers reading and setting the
 * control block through DosDevIOCtl with IOCTL_ASYNC, the carrier bit in the modem input, the
 * codes for bad requests, and how long DosRead and DosWrite take under each mode and time-out.
 * getdcb, setdcb and modem wrap the ioctls. The pty struct gives each test a raw terminal pair
 * whose termios the layer turns into a control block and back, so the pty tests check both views.
 */
#include "helpers.h"
#include "os2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

static APIRET getdcb(HFILE h, DCBINFO *d)
{
    ULONG len = sizeof *d;
    return DosDevIOCtl(h, IOCTL_ASYNC, ASYNC_GETDCBINFO, nullptr, 0, nullptr, d, sizeof *d, &len);
}

static APIRET setdcb(HFILE h, const DCBINFO *d)
{
    ULONG len = sizeof *d;
    return DosDevIOCtl(h, IOCTL_ASYNC, ASYNC_SETDCBINFO, (PVOID)d, sizeof *d, &len, nullptr, 0,
                       nullptr);
}

static BYTE modem(HFILE h)
{
    // Preset to a non-zero value, so a byte the call never writes does not read back as zero.
    BYTE b = 0x5A;
    ULONG len = 1;
    EXPECT_EQ(DosDevIOCtl(h, IOCTL_ASYNC, ASYNC_GETMODEMINPUT, nullptr, 0, nullptr, &b, 1, &len),
              (APIRET)NO_ERROR);
    return b;
}

// The relay settings the host uses.
static DCBINFO relay(DCBINFO d)
{
    d.usWriteTimeout = 1000;
    d.usReadTimeout = 150;
    // 0xF9 clears the two mode bits that the tests read through mask 0x06, and 0x04 sets one of
    // them; with the 150 time-out above, DcbRoundTripOnPty expects a pty to end up with VMIN 0 and
    // VTIME 15.
    d.fbTimeout = (BYTE)((d.fbTimeout & 0xF9) | 0x04);
    return d;
}

static bool sametermios(const struct termios &a, const struct termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct pty {
    int master = -1, slave = -1;
    // VMIN 1 with VTIME 0 gives a blocking one-byte read, which the layer reports as
    // MODE_READ_TIMEOUT; return values are not checked.
    pty()
    {
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        struct termios t;
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &t);
    }
    ~pty()
    {
        // A test that closes the master itself sets it to -1 so it is not closed twice; the slave
        // is closed through DosClose because it is used as a port handle.
        if (master >= 0)
            close(master);
        DosClose(slave);
    }
};

TEST(Port, DcbRoundTripOnPty)
{
    pty p;
    struct termios t0;
    tcgetattr(p.slave, &t0);
    DCBINFO org, mine;
    // org is never edited, so setting it back later must reproduce t0 exactly.
    ASSERT_EQ(getdcb(p.slave, &org), (APIRET)NO_ERROR);
    EXPECT_EQ(org.fbTimeout & 0x06, MODE_READ_TIMEOUT);   // VMIN 1: waits for data
    EXPECT_EQ(org.bXONChar, t0.c_cc[VSTART]);
    EXPECT_EQ(org.bXOFFChar, t0.c_cc[VSTOP]);
    ASSERT_EQ(getdcb(p.slave, &mine), (APIRET)NO_ERROR);
    mine = relay(mine);
    ASSERT_EQ(setdcb(p.slave, &mine), (APIRET)NO_ERROR);
    struct termios t1;
    tcgetattr(p.slave, &t1);
    EXPECT_EQ(t1.c_cc[VMIN], 0);
    // usReadTimeout 150 becomes VTIME 15 in tenths of a second, and VMIN becomes 0.
    EXPECT_EQ(t1.c_cc[VTIME], 15);
    DCBINFO back;
    ASSERT_EQ(getdcb(p.slave, &back), (APIRET)NO_ERROR);
    // The block must come back byte for byte, including usWriteTimeout, which has no termios
    // counterpart.
    EXPECT_EQ(memcmp(&back, &mine, sizeof back), 0);
    // giving the found block back restores the found state exactly
    ASSERT_EQ(setdcb(p.slave, &org), (APIRET)NO_ERROR);
    struct termios t2;
    tcgetattr(p.slave, &t2);
    EXPECT_TRUE(sametermios(t0, t2));
    ASSERT_EQ(getdcb(p.slave, &back), (APIRET)NO_ERROR);
    EXPECT_EQ(memcmp(&back, &org, sizeof back), 0);
}

TEST(Port, DcbFromTermiosTable)
{
    // The layer derives usReadTimeout as VTIME*10-1, so VTIME 15 gives 149 and VTIME 5 gives 49;
    // VMIN 0 with no timer is the no-wait mode, and VMIN 1 with no timer is a plain wait reported
    // as 0xFFFF.
    struct row {
        int vmin, vtime, mode;
        USHORT timeout;
    } rows[] = {
        {0, 0, MODE_NOWAIT_READ_TIMEOUT, 0},
        {0, 15, MODE_WAIT_READ_TIMEOUT, 149},
        {1, 0, MODE_READ_TIMEOUT, 0xFFFF},
        {1, 5, MODE_READ_TIMEOUT, 49},
    };
    for (const row &r : rows) {
        pty p;
        struct termios t;
        tcgetattr(p.slave, &t);
        t.c_cc[VMIN] = (cc_t)r.vmin;
        t.c_cc[VTIME] = (cc_t)r.vtime;
        tcsetattr(p.slave, TCSANOW, &t);
        DCBINFO d;
        ASSERT_EQ(getdcb(p.slave, &d), (APIRET)NO_ERROR);
        EXPECT_EQ(d.fbTimeout & 0x06, r.mode) << r.vmin << "," << r.vtime;
        EXPECT_EQ(d.usReadTimeout, r.timeout) << r.vmin << "," << r.vtime;
    }
}

TEST(Port, DcbRoundTripOnSocket)
{
    // A socket has no termios, so the layer must keep the block for it; the default mode is
    // MODE_READ_TIMEOUT.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    DCBINFO org, mine, back;
    ASSERT_EQ(getdcb(sv[0], &org), (APIRET)NO_ERROR);
    EXPECT_EQ(org.fbTimeout & 0x06, MODE_READ_TIMEOUT);
    mine = relay(org);
    ASSERT_EQ(setdcb(sv[0], &mine), (APIRET)NO_ERROR);
    ASSERT_EQ(getdcb(sv[0], &back), (APIRET)NO_ERROR);
    EXPECT_EQ(memcmp(&back, &mine, sizeof back), 0);
    ASSERT_EQ(setdcb(sv[0], &org), (APIRET)NO_ERROR);
    ASSERT_EQ(getdcb(sv[0], &back), (APIRET)NO_ERROR);
    EXPECT_EQ(memcmp(&back, &org, sizeof back), 0);
    close(sv[0]);
    close(sv[1]);
}

TEST(Port, CarrierOnSocket)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Carrier follows the peer: it is set while the other end is open and clear once that end is
    // closed.
    EXPECT_EQ(modem(sv[0]) & DCD_ON, DCD_ON);
    close(sv[1]);
    EXPECT_EQ(modem(sv[0]) & DCD_ON, 0);
    close(sv[0]);
}

// A caller who hangs up in the middle of sending leaves bytes unread; the
// hangup must show at once, not after the host has read them all.
TEST(Port, CarrierDropsWithInputStillUnread)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(write(sv[1], "abc", 3), 3);
    EXPECT_EQ(modem(sv[0]) & DCD_ON, DCD_ON);
    close(sv[1]);
    EXPECT_EQ(modem(sv[0]) & DCD_ON, 0);
    close(sv[0]);
}

TEST(Port, CarrierOnPty)
{
    pty p;
    EXPECT_EQ(modem(p.slave) & DCD_ON, DCD_ON);
    // Closing the master is the pty hangup.
    close(p.master);
    p.master = -1;
    EXPECT_EQ(modem(p.slave) & DCD_ON, 0);
}

TEST(Port, BadRequests)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    DCBINFO d;
    ULONG len = sizeof d;
    // Three failures must be told apart: a category other than IOCTL_ASYNC, a 5-byte data buffer
    // (smaller than a DCBINFO), and a handle that is neither a pty nor a socket.
    EXPECT_EQ(DosDevIOCtl(sv[0], 0x0B, 0x73, nullptr, 0, nullptr, &d, sizeof d, &len),
              (APIRET)ERROR_INVALID_CATEGORY);
    EXPECT_EQ(DosDevIOCtl(sv[0], IOCTL_ASYNC, 0x73, nullptr, 0, nullptr, &d, 5, &len),
              (APIRET)ERROR_INVALID_PARAMETER);
    int fd = open("/dev/null", O_RDWR);
    EXPECT_EQ(getdcb(fd, &d), (APIRET)ERROR_INVALID_FUNCTION);
    close(fd);
    // The descriptor number is no longer open, which is the bad-handle case rather than the
    // unsupported-function case.
    EXPECT_EQ(getdcb(fd, &d), (APIRET)ERROR_INVALID_HANDLE);
    close(sv[0]);
    close(sv[1]);
}

// Read time-out and read modes, on a socket and on a pty.
struct readcase {
    const char *what;
    // Non-zero: the pty slave is the port and the master is the peer; zero: a socket pair.
    int pty;
    BYTE mode;
    // The cases treat this as hundredths of a second, so 150 bounds a wait near 1.5 s.
    USHORT timeout;
    const char *send;     // written by the peer after senddelay ms (nullptr: nothing)
    int senddelay;
    int closepeer;        // the peer hangs up at the start
    ULONG ask;
    ULONG wantbytes;
    // Accepted elapsed time of the DosRead call, in milliseconds.
    int minms, maxms;
};

TEST(Port, ReadTimeoutsAndModes)
{
    // In normal mode, "part" receives 3 of the 10 bytes asked at 50 ms and still waits out its 30
    // (about 300 ms). "whole" returns once all 10 bytes are in. Wait mode returns on the first
    // byte, and no-wait mode returns at once. A hung-up peer gives 0 bytes with NO_ERROR only
    // after the full time-out, hence the 380 ms floor for a time-out of 40.
    const readcase cases[] = {
        {"socket wait, nothing", 0, MODE_WAIT_READ_TIMEOUT, 150, nullptr, 0, 0, 100, 0, 1450, 2500},
        {"socket wait, byte comes", 0, MODE_WAIT_READ_TIMEOUT, 150, "x", 200, 0, 100, 1, 150, 900},
        {"socket nowait", 0, MODE_NOWAIT_READ_TIMEOUT, 150, nullptr, 0, 0, 100, 0, 0, 100},
        {"socket normal, part", 0, MODE_READ_TIMEOUT, 30, "abc", 50, 0, 10, 3, 280, 900},
        {"socket normal, whole", 0, MODE_READ_TIMEOUT, 300, "abcdefghij", 50, 0, 10, 10, 30, 900},
        {"socket hung up", 0, MODE_WAIT_READ_TIMEOUT, 40, nullptr, 0, 1, 100, 0, 380, 1200},
        {"pty wait, nothing", 1, MODE_WAIT_READ_TIMEOUT, 50, nullptr, 0, 0, 100, 0, 450, 1200},
        {"pty wait, byte comes", 1, MODE_WAIT_READ_TIMEOUT, 150, "y", 200, 0, 100, 1, 150, 900},
        {"pty hung up", 1, MODE_WAIT_READ_TIMEOUT, 40, nullptr, 0, 1, 100, 0, 380, 1200},
    };
    for (const readcase &c : cases) {
        int mine, peer;
        pty p;
        int sv[2] = {-1, -1};
        if (c.pty) {
            mine = p.slave;
            peer = p.master;
        } else {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            mine = sv[0];
            peer = sv[1];
        }
        DCBINFO d;
        ASSERT_EQ(getdcb(mine, &d), (APIRET)NO_ERROR);
        d.usReadTimeout = c.timeout;
        // Only the mode bits change; the other fbTimeout bits keep the values read from the
        // handle.
        d.fbTimeout = (BYTE)((d.fbTimeout & 0xF9) | c.mode);
        ASSERT_EQ(setdcb(mine, &d), (APIRET)NO_ERROR);
        if (c.closepeer) {
            close(peer);
            if (c.pty)
                p.master = -1;
            else
                sv[1] = -1;
        }
        std::thread sender;
        if (c.send)
            sender = std::thread([&] {
                usleep(c.senddelay * 1000);
                if (write(peer, c.send, strlen(c.send)) < 0) {
                }
            });
        char buf[128];
        // A marker value: a DosRead that never stores the count fails the byte check.
        ULONG got = 77;
        long long t0 = msnow();
        APIRET rc = DosRead(mine, buf, c.ask, &got);
        long long ms = msnow() - t0;
        if (sender.joinable())
            sender.join();
        EXPECT_EQ(rc, (APIRET)NO_ERROR) << c.what;
        EXPECT_EQ(got, c.wantbytes) << c.what;
        EXPECT_GE(ms, c.minms) << c.what;
        EXPECT_LE(ms, c.maxms) << c.what;
        // On the pty path the pty destructor closes both ends.
        if (!c.pty) {
            DosClose(sv[0]);
            if (sv[1] >= 0)
                close(sv[1]);
        }
    }
}

TEST(Port, WriteAllAndWriteTimeout)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The reader drains 1 MiB while the write runs, and DosWrite must still report the whole size
    // as written.
    std::vector<char> data(1 << 20, 'z');
    size_t seen = 0;
    std::thread reader([&] {
        char buf[65536];
        while (seen < data.size()) {
            ssize_t n = read(sv[1], buf, sizeof buf);
            if (n <= 0)
                break;
            seen += (size_t)n;
        }
    });
    ULONG n;
    ASSERT_EQ(DosWrite(sv[0], data.data(), (ULONG)data.size(), &n), (APIRET)NO_ERROR);
    EXPECT_EQ(n, (ULONG)data.size());
    reader.join();
    EXPECT_EQ(seen, data.size());

    // nobody reads: the write gives up after the write time-out with what went
    DCBINFO d;
    // A time-out of 20 is about 200 ms, hence the 180 ms floor.
    getdcb(sv[0], &d);
    d.usWriteTimeout = 20;
    d.fbTimeout &= ~MODE_NO_WRITE_TIMEOUT;
    setdcb(sv[0], &d);
    // 8 MiB with no reader is more than a socket pair normally buffers, so the write must stop
    // short, and n reports the part that went.
    std::vector<char> big(8 << 20, 'q');
    long long t0 = msnow();
    ASSERT_EQ(DosWrite(sv[0], big.data(), (ULONG)big.size(), &n), (APIRET)NO_ERROR);
    long long ms = msnow() - t0;
    EXPECT_LT(n, (ULONG)big.size());
    EXPECT_GE(ms, 180);
    EXPECT_LE(ms, 1500);
    // the peer gone: an error, never SIGPIPE
    close(sv[1]);
    EXPECT_NE(DosWrite(sv[0], "x", 1, &n), (APIRET)NO_ERROR);
    close(sv[0]);
}
