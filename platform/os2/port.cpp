// The COM handle: a tty (serial line or pty) or a connected socket, with
// the OS/2 serial driver's time-outs, read modes and modem inputs.
//
// Reads wait with poll() in the layer, so time-outs are exact on every kind
// of handle; on a tty VMIN/VTIME are also set to match, for the programs
// that inherit the line during an exec.
#include "internal.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static uint32_t timeoutms(USHORT value)
{
    return ((uint32_t)value + 1) * 10;
}

// The block a tty's termios state stands for.
static void dcbfromtermios(const struct termios *t, DCBINFO *d)
{
    memset(d, 0, sizeof *d);
    unsigned vmin = t->c_cc[VMIN], vtime = t->c_cc[VTIME];
    if (vmin == 0 && vtime == 0) {
        d->fbTimeout = MODE_NOWAIT_READ_TIMEOUT;
        d->usReadTimeout = 0;
    } else if (vmin == 0) {
        d->fbTimeout = MODE_WAIT_READ_TIMEOUT;
        d->usReadTimeout = (USHORT)(vtime * 10 - 1);
    } else {
        // VMIN > 0: a read waits for data; with no VTIME without limit,
        // which is as near as the longest OS/2 time-out gets.
        d->fbTimeout = MODE_READ_TIMEOUT;
        d->usReadTimeout = vtime ? (USHORT)(vtime * 10 - 1) : 0xFFFF;
    }
    d->usWriteTimeout = 5999;
    d->fbCtlHndShake = 0x01 | ((t->c_cflag & CRTSCTS) ? 0x08 : 0);
    d->fbFlowReplace = ((t->c_iflag & IXON) ? 0x01 : 0) | ((t->c_iflag & IXOFF) ? 0x02 : 0) |
                       ((t->c_cflag & CRTSCTS) ? 0x80 : 0x40);
    d->bXONChar = t->c_cc[VSTART];
    d->bXOFFChar = t->c_cc[VSTOP];
}

static void usedcb(handle *e, const DCBINFO *d)
{
    int mode = d->fbTimeout & 0x06;
    e->readmode.store(mode ? mode : MODE_READ_TIMEOUT);
    e->readms.store(timeoutms(d->usReadTimeout));
    e->writems.store(timeoutms(d->usWriteTimeout));
    e->writeforever.store(d->fbTimeout & MODE_NO_WRITE_TIMEOUT);
}

// First look at a tty: remember the state we found, so that giving back
// the block it was reported as restores it exactly.
static APIRET ttyorig(HFILE h, handle *e)
{
    if (e->haveorig)
        return NO_ERROR;
    if (tcgetattr((int)h, &e->origtios) != 0)
        return oserror(errno);
    dcbfromtermios(&e->origtios, &e->origdcb);
    e->haveorig = 1;
    if (!e->dcbknown)
        usedcb(e, &e->origdcb);
    return NO_ERROR;
}

static APIRET getdcbinfo(HFILE h, handle *e, int kind, DCBINFO *out)
{
    if (e->dcbknown) {
        *out = e->dcb;
        return NO_ERROR;
    }
    if (kind == KIND_TTY) {
        APIRET rc = ttyorig(h, e);
        if (rc)
            return rc;
        struct termios t;
        if (tcgetattr((int)h, &t) != 0)
            return oserror(errno);
        dcbfromtermios(&t, out);
        return NO_ERROR;
    }
    *out = e->dcb;   // a socket's defaults
    return NO_ERROR;
}

static APIRET setdcbinfo(HFILE h, handle *e, int kind, const DCBINFO *d)
{
    if (kind == KIND_TTY) {
        APIRET rc = ttyorig(h, e);
        if (rc)
            return rc;
        struct termios t;
        if (memcmp(d, &e->origdcb, sizeof *d) == 0) {
            t = e->origtios;
        } else {
            if (tcgetattr((int)h, &t) != 0)
                return oserror(errno);
            uint32_t tenths = (timeoutms(d->usReadTimeout) + 50) / 100;
            if (tenths > 255)
                tenths = 255;
            switch (d->fbTimeout & 0x06) {
            case MODE_NOWAIT_READ_TIMEOUT:
                t.c_cc[VMIN] = 0;
                t.c_cc[VTIME] = 0;
                break;
            case MODE_WAIT_READ_TIMEOUT:
                t.c_cc[VMIN] = 0;
                t.c_cc[VTIME] = (cc_t)(tenths ? tenths : 1);
                break;
            default:
                t.c_cc[VMIN] = 1;
                t.c_cc[VTIME] = d->usReadTimeout == 0xFFFF ? 0 : (cc_t)tenths;
                break;
            }
        }
        int r;
        do
            r = tcsetattr((int)h, TCSANOW, &t);
        while (r != 0 && errno == EINTR);
        if (r != 0)
            return oserror(errno);
    }
    e->dcb = *d;
    e->dcbknown = 1;
    usedcb(e, d);
    return NO_ERROR;
}

// Modem input signals.  A pty has no modem lines: its carrier is its other
// side being open.  A socket has carrier while the peer is connected.
static BYTE modeminput(HFILE h, int kind)
{
    if (kind == KIND_TTY) {
        int bits;
        if (ioctl((int)h, TIOCMGET, &bits) == 0)
            return (BYTE)(((bits & TIOCM_CAR) ? DCD_ON : 0) | ((bits & TIOCM_RNG) ? RI_ON : 0) |
                          ((bits & TIOCM_DSR) ? DSR_ON : 0) | ((bits & TIOCM_CTS) ? CTS_ON : 0));
        struct pollfd p = {(int)h, POLLIN, 0};
        if (poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return 0;
        return DCD_ON | DSR_ON | CTS_ON;
    }
    // The peer's close is seen even while its last bytes wait unread: a
    // caller who hung up in the middle of sending has still hung up.
    struct pollfd p = {(int)h, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) < 0)
        return DCD_ON | DSR_ON | CTS_ON;
    if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))
        return 0;
    return DCD_ON | DSR_ON | CTS_ON;
}

APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams,
                   ULONG cbParmLenMax, PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax,
                   PULONG pcbDataLen)
{
    if (category != IOCTL_ASYNC)
        return ERROR_INVALID_CATEGORY;
    int kind = probehandle(hDevice);
    if (kind == KIND_UNKNOWN)
        return ERROR_INVALID_HANDLE;
    handle *e = handleof(hDevice);
    if ((kind != KIND_TTY && kind != KIND_SOCKET) || !e)
        return ERROR_INVALID_FUNCTION;   // not a serial device

    switch (function) {
    case ASYNC_GETDCBINFO: {
        if (!pData || cbDataLenMax < sizeof(DCBINFO))
            return ERROR_INVALID_PARAMETER;
        DCBINFO d;
        APIRET rc = getdcbinfo(hDevice, e, kind, &d);
        if (rc)
            return rc;
        memcpy(pData, &d, sizeof d);
        if (pcbDataLen)
            *pcbDataLen = sizeof d;
        return NO_ERROR;
    }
    case ASYNC_SETDCBINFO: {
        if (!pParams || cbParmLenMax < sizeof(DCBINFO))
            return ERROR_INVALID_PARAMETER;
        DCBINFO d;
        memcpy(&d, pParams, sizeof d);
        APIRET rc = setdcbinfo(hDevice, e, kind, &d);
        if (rc == NO_ERROR && pcbParmLen)
            *pcbParmLen = sizeof d;
        return rc;
    }
    case ASYNC_GETMODEMINPUT: {
        if (!pData || cbDataLenMax < 1)
            return ERROR_INVALID_PARAMETER;
        *(BYTE *)pData = modeminput(hDevice, kind);
        if (pcbDataLen)
            *pcbDataLen = 1;
        return NO_ERROR;
    }
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Sleeps until the deadline (a line that has gone answers only after its
// time-out, as a serial port without carrier does).
static void sleepuntil(uint64_t deadline)
{
    for (;;) {
        uint64_t now = nowms();
        if (now >= deadline)
            return;
        uint64_t ms = deadline - now;
        struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
        nanosleep(&ts, nullptr);
    }
}

// One read of what is there now: >0 bytes, 0 = the line has ended,
// -1 with errno (EAGAIN when nothing waits).
static ssize_t readnow(HFILE h, int kind, char *buf, ULONG cb)
{
    if (kind == KIND_SOCKET)
        return recv((int)h, buf, cb, MSG_DONTWAIT);
    int avail = 0;
    if (ioctl((int)h, FIONREAD, &avail) != 0)
        return errno == EIO ? 0 : -1;   // EIO: the line has hung up
    if (avail <= 0) {
        // Nothing buffered: tell a hung-up line from a quiet one.
        struct pollfd p = {(int)h, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
            return 0;
        errno = EAGAIN;
        return -1;
    }
    ssize_t n = read((int)h, buf, (ULONG)avail < cb ? (ULONG)avail : cb);
    if (n < 0 && errno == EIO)
        return 0;   // hangup
    return n;
}

APIRET portread(HFILE h, handle *e, int kind, void *buf, ULONG cb, PULONG got)
{
    if (kind == KIND_TTY && !e->dcbknown)
        ttyorig(h, e);   // reads follow the tty's own VMIN/VTIME until told
    int mode = e->readmode.load();
    uint64_t deadline = nowms() + e->readms.load();
    char *p = (char *)buf;
    ULONG total = 0;
    while (total < cb) {
        ssize_t n = readnow(h, kind, p + total, cb - total);
        if (n > 0) {
            total += (ULONG)n;
            if (mode != MODE_READ_TIMEOUT)
                break;
            continue;
        }
        if (n == 0) {
            if (mode != MODE_NOWAIT_READ_TIMEOUT && total == 0)
                sleepuntil(deadline);
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            *got = total;
            return oserror(errno);
        }
        if (mode == MODE_NOWAIT_READ_TIMEOUT)
            break;
        uint64_t now = nowms();
        if (now >= deadline)
            break;
        struct pollfd pf = {(int)h, POLLIN, 0};
        int r = poll(&pf, 1, (int)(deadline - now));
        if (r < 0 && errno != EINTR) {
            *got = total;
            return oserror(errno);
        }
    }
    *got = total;
    return NO_ERROR;
}

APIRET portwrite(HFILE h, handle *e, int kind, const void *buf, ULONG cb, PULONG done)
{
    const char *p = (const char *)buf;
    ULONG left = cb;
    int forever = e->writeforever.load();
    uint32_t limit = e->writems.load();
    uint64_t deadline = nowms() + limit;
    while (left > 0) {
        ssize_t n;
        if (kind == KIND_SOCKET)
            n = send((int)h, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        else {
            // A tty cannot be written without blocking; wait for room first.
            struct pollfd pf = {(int)h, POLLOUT, 0};
            int r = poll(&pf, 1, 0);
            if (r == 0) {
                n = -1;
                errno = EAGAIN;
            } else {
                n = write((int)h, p, left > 4096 ? 4096 : left);
            }
        }
        if (n > 0) {
            p += n;
            left -= (ULONG)n;
            deadline = nowms() + limit;   // the time-out counts from the last progress
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            *done = cb - left;
            return oserror(errno);
        }
        uint64_t now = nowms();
        if (!forever && now >= deadline)
            break;   // write time-out: OS/2 reports the count written
        struct pollfd pf = {(int)h, POLLOUT, 0};
        poll(&pf, 1, forever ? 1000 : (int)(deadline - now));
    }
    *done = cb - left;
    return NO_ERROR;
}
