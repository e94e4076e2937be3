// The layer's record of each descriptor, and small shared helpers.
#include "internal.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// There is one record per descriptor number below MAXHANDLES. Static storage starts each record at
// zero, which is KIND_UNKNOWN.
static handle handles[MAXHANDLES];

handle *handleof(HFILE h)
{
    // Descriptors at or above MAXHANDLES have no record, so callers work without any remembered
    // state for them.
    if (h >= MAXHANDLES)
        return nullptr;
    return &handles[h];
}

// A socket COM handle starts like a freshly opened OS/2 COM port: 60 s
// time-outs, normal read processing, XON/XOFF characters DC1/DC3.
static void defaultport(handle *e)
{
    memset(&e->dcb, 0, sizeof e->dcb);
    e->dcb.usWriteTimeout = 5999;
    e->dcb.usReadTimeout = 5999;
    e->dcb.fbCtlHndShake = 0x01;   // DTR on
    e->dcb.fbFlowReplace = 0x40;   // RTS on
    e->dcb.fbTimeout = MODE_READ_TIMEOUT;
    e->dcb.bXONChar = 0x11;
    e->dcb.bXOFFChar = 0x13;
    // dcbknown 0 says dcb holds only this default, not a block that was set or reported. haveorig
    // 0 says there is no saved terminal state to restore.
    e->dcbknown = 0;
    e->readms.store(60000);
    e->writems.store(60000);
    e->readmode.store(MODE_READ_TIMEOUT);
    e->writeforever.store(0);
    e->haveorig = 0;
}

void forgethandle(HFILE h)
{
    handle *e = handleof(h);
    if (!e)
        return;
    e->kind.store(KIND_UNKNOWN);
    e->dev = 0;
    e->ino = 0;
    // lockfd -1 marks that no pipe lock is held.
    e->lockfd = -1;
    e->nowait.store(0);
    e->pipestate.store(0);
    e->name[0] = 0;
    e->path[0] = 0;
    defaultport(e);
}

int probehandle(HFILE h)
{
    handle *e = handleof(h);
    int kind = e ? e->kind.load() : KIND_UNKNOWN;
    if (kind == KIND_PIPESERVER || kind == KIND_PIPECLIENT || kind == KIND_FILE)
        return kind;   // made by the layer: closed through DosClose
    struct stat st;
    if (fstat((int)h, &st) != 0)
        return KIND_UNKNOWN;
    // Without a record, the kind is worked out afresh on every call.
    if (!e)
        return S_ISSOCK(st.st_mode) ? KIND_SOCKET : isatty((int)h) ? KIND_TTY : KIND_PLAIN;
    // The same device and inode means this is the descriptor probed before, so its kind and COM
    // settings stay. Otherwise the record is reset to defaults: descriptor 5, once a pty and now
    // reopened on a regular file, becomes KIND_PLAIN.
    if (kind != KIND_UNKNOWN && e->dev == st.st_dev && e->ino == st.st_ino)
        return kind;
    forgethandle(h);
    e->dev = st.st_dev;
    e->ino = st.st_ino;
    if (S_ISSOCK(st.st_mode))
        kind = KIND_SOCKET;
    else if (isatty((int)h))
        kind = KIND_TTY;
    else
        kind = KIND_PLAIN;
    e->kind.store(kind);
    return kind;
}

uint64_t nowms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 2 s and 500000000 ns give 2500 ms.
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

APIRET oserror(int err)
{
    switch (err) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES: case EPERM: case EROFS: case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EPIPE: case ECONNRESET: return ERROR_BROKEN_PIPE;
    case ENOTCONN: return ERROR_PIPE_NOT_CONNECTED;
    case EAGAIN: return ERROR_NO_DATA;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    // A refused connection means nobody listens at that name, so it is reported like a missing
    // file.
    case ECONNREFUSED: return ERROR_FILE_NOT_FOUND;
    case ENOTTY: case ENOTSUP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_GEN_FAILURE;
    }
}
