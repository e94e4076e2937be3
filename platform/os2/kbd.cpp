// KbdCharIn on the controlling terminal.
#include "internal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int kbdfd = -1;
static std::atomic<int> kbdchanged{0};
static struct termios kbdsaved;
static unsigned char kbuf[64];
static int klen;
static pthread_mutex_t kbdlock = PTHREAD_MUTEX_INITIALIZER;

void kbdrestore(void)
{
    if (kbdchanged.exchange(0))
        tcsetattr(kbdfd, TCSANOW, &kbdsaved);
}

// A fatal signal that nobody else handles must not leave the terminal raw.
static void onfatal(int signo)
{
    kbdrestore();
    signal(signo, SIG_DFL);
    raise(signo);   // delivered with the default action once we return
}

static void restoreonsignals(void)
{
    static const int fatal[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS};
    for (int s : fatal) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
            old.sa_handler != SIG_DFL)
            continue;   // ignored or handled (the exception handlers restore it too)
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = onfatal;
        sigaction(s, &sa, nullptr);
    }
}

// Raw input, but Ctrl+C still signals and output is left as it was.
static APIRET kbdopen(void)
{
    if (kbdfd >= 0)
        return NO_ERROR;
    int fd = isatty(0) ? 0 : open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ERROR_KBD_NOT_AVAILABLE;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        if (fd != 0)
            close(fd);
        return ERROR_KBD_NOT_AVAILABLE;
    }
    kbdsaved = t;
    t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    kbdfd = fd;
    if (tcsetattr(fd, TCSANOW, &t) == 0) {
        kbdchanged.store(1);
        atexit(kbdrestore);
        restoreonsignals();
    }
    return NO_ERROR;
}

// Takes what the terminal has into kbuf; waits up to ms for something.
static void kbdfill(int ms)
{
    if (klen < (int)sizeof kbuf) {
        struct pollfd p = {kbdfd, POLLIN, 0};
        if (ms != 0 && poll(&p, 1, ms) <= 0)
            return;
        ssize_t n = read(kbdfd, kbuf + klen, sizeof kbuf - klen);
        if (n > 0)
            klen += (int)n;
    }
}

APIRET KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD)
{
    if (!pkbci)
        return ERROR_INVALID_PARAMETER;
    pthread_mutex_lock(&kbdlock);
    APIRET rc = kbdopen();
    memset(pkbci, 0, sizeof *pkbci);
    while (rc == NO_ERROR) {
        kbdfill(klen == 0 && fWait == IO_WAIT ? -1 : 0);
        int used = os2_kbddecode(kbuf, klen, 0, pkbci);
        if (used == 0 && klen > 0) {
            // The start of a sequence: the rest follows at once or never.
            kbdfill(50);
            used = os2_kbddecode(kbuf, klen, 1, pkbci);
        }
        if (used > 0) {
            memmove(kbuf, kbuf + used, klen - used);
            klen -= used;
            if (pkbci->fbStatus == 0)
                continue;   // a sequence of no known key
            struct timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            pkbci->time = (ULONG)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
            break;
        }
        if (fWait != IO_WAIT)
            break;   // no key: fbStatus 0
    }
    pthread_mutex_unlock(&kbdlock);
    return rc;
}
