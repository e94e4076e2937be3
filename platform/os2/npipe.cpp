// Named pipes as Unix-domain stream sockets in the pipe directory.
//
// A server handle is one descriptor number for its whole life: it holds the
// listening socket while waiting, and the connection once a client has come
// (dup3 puts the accepted socket in its place, which also closes the
// listener, so nobody else can connect while the node is in use).  A lock
// file next to the socket marks the name as held by a live server.
#include "internal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

static std::atomic<OS2REFUSEHOOK> refusehook{nullptr};

void os2_setrefusehook(OS2REFUSEHOOK hook)
{
    refusehook.store(hook);
}

int ispipename(PCSZ name)
{
    return name && strncasecmp(name, "\\PIPE\\", 6) == 0;
}

// Socket path of a pipe name: the part after \PIPE\, upper-cased, in the
// pipe directory.
static APIRET pipepath(PCSZ name, char *out, size_t outsize)
{
    if (!ispipename(name))
        return ERROR_INVALID_NAME;
    const char *rest = name + 6;
    if (!*rest || *rest == '.')
        return ERROR_INVALID_NAME;
    for (const char *p = rest; *p; p++)
        if (*p == '/' || *p == '\\' || (unsigned char)*p < 0x20 || *p == 0x7f)
            return ERROR_INVALID_NAME;
    PCSZ dir = os2_pipedir();
    if (!dir)
        return ERROR_ACCESS_DENIED;
    int n = snprintf(out, outsize, "%s/", dir);
    if (n < 0 || (size_t)n + strlen(rest) + 5 > outsize)   // room for ".lck"
        return ERROR_FILENAME_EXCED_RANGE;
    char *q = out + n;
    for (const char *p = rest; *p; p++)
        *q++ = (*p >= 'a' && *p <= 'z') ? (char)(*p - 'a' + 'A') : *p;
    *q = 0;
    return NO_ERROR;
}

// A socket listening at path, or -1 with errno.
static int listenat(const char *path)
{
    // Non-blocking, so that accept never waits for a client that has gone.
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    struct sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path);
    if (unlink(path) != 0 && errno != ENOENT)
        goto fail;
    if (bind(s, (struct sockaddr *)&a, sizeof a) != 0)
        goto fail;
    chmod(path, 0600);
    if (listen(s, 8) != 0)
        goto fail;
    return s;
fail:
    int err = errno;
    close(s);
    errno = err;
    return -1;
}

// Puts descriptor from in the place of the handle, keeping the handle's
// inheritance, and closes from.
static int replacehandle(HFILE h, int from, int inherit)
{
    int r = dup3(from, (int)h, inherit ? 0 : O_CLOEXEC);
    int err = errno;
    close(from);
    errno = err;
    return r < 0 ? -1 : 0;
}

APIRET DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openmode, ULONG pipemode,
                      ULONG, ULONG, ULONG)
{
    if (!pHpipe)
        return ERROR_INVALID_PARAMETER;
    if (pipemode & (NP_TYPE_MESSAGE | NP_READMODE_MESSAGE))
        return ERROR_INVALID_PARAMETER;   // byte pipes only
    char path[108];
    APIRET rc = pipepath(pszName, path, sizeof path);
    if (rc)
        return rc;

    // The lock is never inherited: a child that outlived us must not keep
    // the name from the next server.
    char lockpath[112];
    snprintf(lockpath, sizeof lockpath, "%s.lck", path);
    int lockfd = open(lockpath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockfd < 0)
        return oserror(errno);
    if (flock(lockfd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(lockfd);
        return err == EWOULDBLOCK ? ERROR_PIPE_BUSY : oserror(err);
    }
    int s = listenat(path);
    if (s < 0) {
        int err = errno;
        close(lockfd);
        return oserror(err);
    }
    int inherit = !(openmode & NP_NOINHERIT);
    if (inherit)
        fcntl(s, F_SETFD, 0);
    handle *e = handleof((HFILE)s);
    if (!e) {
        close(s);
        close(lockfd);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    forgethandle((HFILE)s);
    e->lockfd = lockfd;
    snprintf(e->name, sizeof e->name, "%s", pszName);
    snprintf(e->path, sizeof e->path, "%s", path);
    e->nowait.store((pipemode & NP_NOWAIT) ? 1 : 0);
    e->pipestate.store(NP_STATE_LISTENING);
    e->inherit = inherit;
    e->kind.store(KIND_PIPESERVER);
    *pHpipe = (HPIPE)s;
    return NO_ERROR;
}

static handle *serverof(HPIPE h)
{
    handle *e = handleof(h);
    if (!e || e->kind.load() != KIND_PIPESERVER)
        return nullptr;
    return e;
}

APIRET DosConnectNPipe(HPIPE hpipe)
{
    handle *e = serverof(hpipe);
    if (!e)
        return ERROR_BAD_PIPE;
    int state = e->pipestate.load();
    if (state == NP_STATE_CONNECTED)
        return NO_ERROR;
    if (state == NP_STATE_DISCONNECTED) {
        int s = listenat(e->path);
        if (s < 0)
            return oserror(errno);
        if (replacehandle(hpipe, s, e->inherit) != 0)
            return oserror(errno);
        e->pipestate.store(NP_STATE_LISTENING);
    }
    for (;;) {
        struct pollfd p = {(int)hpipe, POLLIN, 0};
        int n = poll(&p, 1, e->nowait.load() ? 0 : -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return oserror(errno);
        if (n == 0)
            return ERROR_PIPE_NOT_CONNECTED;
        int c = accept4((int)hpipe, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;   // poll again (and report in no-wait mode)
            return oserror(errno);
        }
        struct ucred cred;
        socklen_t len = sizeof cred;
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            cred.uid != geteuid()) {
            // Only the node's own user may speak for its DOS side.
            close(c);
            OS2REFUSEHOOK hook = refusehook.load();
            if (hook)
                hook(e->name, len == sizeof cred ? (ULONG)cred.uid : (ULONG)-1,
                     len == sizeof cred ? (ULONG)cred.pid : 0);
            continue;
        }
        if (replacehandle(hpipe, c, e->inherit) != 0)
            return oserror(errno);
        e->pipestate.store(NP_STATE_CONNECTED);
        return NO_ERROR;
    }
}

APIRET DosDisConnectNPipe(HPIPE hpipe)
{
    handle *e = serverof(hpipe);
    if (!e)
        return ERROR_BAD_PIPE;
    // shutdown first: a thread blocked reading the pipe sees the end at once.
    shutdown((int)hpipe, SHUT_RDWR);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return oserror(errno);
    if (replacehandle(hpipe, s, e->inherit) != 0)
        return oserror(errno);
    e->pipestate.store(NP_STATE_DISCONNECTED);
    return NO_ERROR;
}

APIRET DosSetNPHState(HPIPE hpipe, ULONG state)
{
    handle *e = handleof(hpipe);
    if (!e || (e->kind.load() != KIND_PIPESERVER && e->kind.load() != KIND_PIPECLIENT))
        return ERROR_BAD_PIPE;
    if (state & NP_READMODE_MESSAGE)
        return ERROR_INVALID_PARAMETER;
    e->nowait.store((state & NP_NOWAIT) ? 1 : 0);
    return NO_ERROR;
}

APIRET pipeopen(PCSZ name, PHFILE ph)
{
    char path[108];
    APIRET rc = pipepath(name, path, sizeof path);
    if (rc)
        return rc;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return oserror(errno);
    struct sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path);
    int r;
    do
        r = connect(s, (struct sockaddr *)&a, sizeof a);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        int err = errno;
        close(s);
        if (err == ENOENT || err == ECONNREFUSED)
            return ERROR_FILE_NOT_FOUND;   // nobody listens
        if (err == EAGAIN)
            return ERROR_PIPE_BUSY;
        return oserror(err);
    }
    handle *e = handleof((HFILE)s);
    if (!e) {
        close(s);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    forgethandle((HFILE)s);
    snprintf(e->name, sizeof e->name, "%s", name);
    e->pipestate.store(NP_STATE_CONNECTED);
    e->kind.store(KIND_PIPECLIENT);
    *ph = (HFILE)s;
    return NO_ERROR;
}

APIRET pipeclose(HFILE h, handle *e)
{
    if (e->kind.load() == KIND_PIPESERVER) {
        shutdown((int)h, SHUT_RDWR);
        // The name is ours while we hold the lock: take the files away.
        unlink(e->path);
        char lockpath[112];
        snprintf(lockpath, sizeof lockpath, "%s.lck", e->path);
        unlink(lockpath);
        close(e->lockfd);
    }
    forgethandle(h);
    return close((int)h) == 0 ? NO_ERROR : oserror(errno);
}

APIRET piperead(HFILE h, handle *e, void *buf, ULONG cb, PULONG got)
{
    int flags = e->nowait.load() ? MSG_DONTWAIT : 0;
    for (;;) {
        ssize_t n = recv((int)h, buf, cb, flags);
        if (n >= 0) {
            *got = (ULONG)n;
            return NO_ERROR;
        }
        if (errno == EINTR)
            continue;
        if (errno == EINVAL && e->kind.load() == KIND_PIPESERVER)
            return ERROR_PIPE_NOT_CONNECTED;   // listening, no client yet
        return oserror(errno);
    }
}

APIRET pipewrite(HFILE h, handle *e, const void *buf, ULONG cb, PULONG done)
{
    int flags = MSG_NOSIGNAL | (e->nowait.load() ? MSG_DONTWAIT : 0);
    const char *p = (const char *)buf;
    ULONG left = cb;
    while (left > 0) {
        ssize_t n = send((int)h, p, left, flags);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *done = cb - left;
            if (errno == EAGAIN)
                return NO_ERROR;   // non-blocking: what fitted
            if (errno == EINVAL && e->kind.load() == KIND_PIPESERVER)
                return ERROR_PIPE_NOT_CONNECTED;
            return oserror(errno);
        }
        p += n;
        left -= (ULONG)n;
    }
    *done = cb;
    return NO_ERROR;
}
