// DosRead and DosWrite: one entry for every kind of handle.
#include "internal.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

static APIRET plainread(HFILE h, void *buf, ULONG cb, PULONG got)
{
    for (;;) {
        // This is one read: a short count is returned as it is, and 0 at end of file. Only an
        // interrupted call is retried.
        ssize_t n = read((int)h, buf, cb);
        if (n >= 0) {
            *got = (ULONG)n;
            return NO_ERROR;
        }
        if (errno != EINTR)
            return oserror(errno);
    }
}

static APIRET plainwrite(HFILE h, int kind, const void *buf, ULONG cb, PULONG done)
{
    const char *p = (const char *)buf;
    ULONG left = cb;
    while (left > 0) {
        // send with MSG_NOSIGNAL makes a closed peer return EPIPE, which maps to
        // ERROR_BROKEN_PIPE, instead of raising SIGPIPE.
        ssize_t n = kind == KIND_SOCKET ? send((int)h, p, left, MSG_NOSIGNAL)
                                        : write((int)h, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *done = cb - left;
            return oserror(errno);
        }
        p += n;
        left -= (ULONG)n;
    }
    *done = cb;
    return NO_ERROR;
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    // A null buffer is allowed only with a zero count. The count is cleared first, so every error
    // path reports 0 bytes.
    if (!pcbActual || (!pBuffer && cbRead))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    handle *e = handleof(hFile);
    int kind = probehandle(hFile);
    switch (kind) {
    case KIND_UNKNOWN:
        return ERROR_INVALID_HANDLE;
    case KIND_PIPESERVER:
    case KIND_PIPECLIENT:
        return piperead(hFile, e, pBuffer, cbRead, pcbActual);
    case KIND_TTY:
    case KIND_SOCKET:
        // A terminal or socket beyond MAXHANDLES has no record to hold COM settings, so it is read
        // as a plain descriptor.
        if (e)
            return portread(hFile, e, kind, pBuffer, cbRead, pcbActual);
        return plainread(hFile, pBuffer, cbRead, pcbActual);
    // KIND_PLAIN and KIND_FILE descriptors are read directly.
    default:
        return plainread(hFile, pBuffer, cbRead, pcbActual);
    }
}

APIRET DosWrite(HFILE hFile, const void *pBuffer, ULONG cbWrite, PULONG pcbActual)
{
    ULONG dummy;
    if (!pcbActual)
        pcbActual = &dummy;   // OS/2 needs it; callers that ignore it are common
    if (!pBuffer && cbWrite)
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    handle *e = handleof(hFile);
    int kind = probehandle(hFile);
    switch (kind) {
    case KIND_UNKNOWN:
        return ERROR_INVALID_HANDLE;
    case KIND_PIPESERVER:
    case KIND_PIPECLIENT:
        return pipewrite(hFile, e, pBuffer, cbWrite, pcbActual);
    case KIND_TTY:
    case KIND_SOCKET:
        if (e)
            return portwrite(hFile, e, kind, pBuffer, cbWrite, pcbActual);
        return plainwrite(hFile, kind, pBuffer, cbWrite, pcbActual);
    default:
        return plainwrite(hFile, kind, pBuffer, cbWrite, pcbActual);
    }
}
