// File calls on OS/2 paths (flag files, tools).
#include "internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// An OS/2 path as a POSIX path.  On a drive-letter path, the parts below
// the drive's directory are taken in whatever letter case exists.
static APIRET hostpath(PCSZ os2path, char *out, size_t outsize)
{
    // Translation comes first; a failure, or a null path, ends here with that code, and case
    // matching runs only when the OS/2 path begins with a letter and a colon.
    APIRET rc = os2_translatepath(os2path, out, (ULONG)outsize);
    if (rc || !os2path)
        return rc;
    char c = os2path[0];
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && os2path[1] == ':') {
        char var[] = "ZEMB_DRIVE_X";
        // Clearing bit 0x20 upper-cases the letter, so "c:\x" and "C:\x" both look up
        // ZEMB_DRIVE_C. The length of that variable's value is the prefix that matchcase leaves as
        // it is.
        var[11] = (char)(c & ~0x20);
        matchcase(out, strlen(getenv(var)));
    }
    return NO_ERROR;
}

APIRET DosOpen(PCSZ pszFileName, PHFILE pHf, PULONG pulAction, ULONG, ULONG,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2)
{
    if (!pszFileName || !pHf)
        return ERROR_INVALID_PARAMETER;
    // Pipe names never reach the file system. They connect to a server, and a connected pipe is
    // reported as an existing file.
    if (ispipename(pszFileName)) {
        APIRET rc = pipeopen(pszFileName, pHf);
        if (rc == NO_ERROR && pulAction)
            *pulAction = FILE_EXISTED;
        return rc;
    }
    char path[PATH_MAX];
    APIRET rc = hostpath(pszFileName, path, sizeof path);
    if (rc)
        return rc;

    // Descriptors start close-on-exec and lose that flag unless OPEN_FLAGS_NOINHERIT is set, so by
    // default a child inherits them.
    int flags = O_CLOEXEC;
    switch (fsOpenMode & 0x7) {
    case OPEN_ACCESS_READONLY: flags |= O_RDONLY; break;
    case OPEN_ACCESS_WRITEONLY: flags |= O_WRONLY; break;
    case OPEN_ACCESS_READWRITE: flags |= O_RDWR; break;
    default: return ERROR_INVALID_PARAMETER;
    }
    if (!(fsOpenMode & OPEN_FLAGS_NOINHERIT))
        flags &= ~O_CLOEXEC;
    // The low nibble says what to do when the file exists, the high nibble what to do when it does
    // not. Asking to fail in both cases could never open anything.
    ULONG ifexists = fsOpenFlags & 0x0F;
    ULONG ifnew = fsOpenFlags & 0xF0;
    if (ifexists == OPEN_ACTION_FAIL_IF_EXISTS && ifnew == OPEN_ACTION_FAIL_IF_NEW)
        return ERROR_INVALID_PARAMETER;

    // Try the existing file first, then create it; the action tells which.
    ULONG action = 0;
    int fd = -1;
    // With FAIL_IF_EXISTS this open is skipped, and the create below uses O_EXCL, so an existing
    // file ends as ERROR_OPEN_FAILED through EEXIST. Any error here other than ENOENT is final.
    if (ifexists != OPEN_ACTION_FAIL_IF_EXISTS) {
        int f = flags;
        if (ifexists == OPEN_ACTION_REPLACE_IF_EXISTS)
            f |= O_TRUNC;
        fd = open(path, f);
        if (fd >= 0)
            action = ifexists == OPEN_ACTION_REPLACE_IF_EXISTS ? FILE_TRUNCATED : FILE_EXISTED;
        else if (errno != ENOENT)
            return oserror(errno);
    }
    if (fd < 0) {
        if (ifnew != OPEN_ACTION_CREATE_IF_NEW)
            return ERROR_OPEN_FAILED;   // as the open flags ask
        // With O_EXCL, a file that appeared after the first open makes this fail; it is not taken
        // over and reported as created.
        fd = open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
            return errno == EEXIST ? ERROR_OPEN_FAILED : oserror(errno);
        action = FILE_CREATED;
    }
    // A number reused from a closed pipe or COM handle would keep its old record. Resetting it and
    // marking KIND_FILE lets probehandle and DosClose treat it as a file without calling fstat.
    handle *e = handleof((HFILE)fd);
    if (e) {
        forgethandle((HFILE)fd);
        e->kind.store(KIND_FILE);
    }
    *pHf = (HFILE)fd;
    if (pulAction)
        *pulAction = action;
    return NO_ERROR;
}

APIRET DosClose(HFILE hFile)
{
    handle *e = handleof(hFile);
    // Pipe handles need pipeclose, which for a server also removes the socket and lock files.
    // Other records are reset before close, so the next descriptor with this number starts as
    // unknown.
    if (e && (e->kind.load() == KIND_PIPESERVER || e->kind.load() == KIND_PIPECLIENT))
        return pipeclose(hFile, e);
    if (e)
        forgethandle(hFile);
    return close((int)hFile) == 0 ? NO_ERROR : oserror(errno);
}

APIRET DosDelete(PCSZ pszFile)
{
    char path[PATH_MAX];
    APIRET rc = hostpath(pszFile, path, sizeof path);
    if (rc)
        return rc;
    struct stat st;
    // lstat is used, not stat: a symbolic link to a directory is removed as a link, while a real
    // directory is refused.
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    return unlink(path) == 0 ? NO_ERROR : oserror(errno);
}

APIRET DosMove(PCSZ pszOld, PCSZ pszNew)
{
    char from[PATH_MAX], to[PATH_MAX];
    APIRET rc = hostpath(pszOld, from, sizeof from);
    if (rc)
        return rc;
    rc = hostpath(pszNew, to, sizeof to);
    if (rc)
        return rc;
    // OS/2 does not replace an existing target.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return NO_ERROR;
    if (errno == EEXIST)
        return ERROR_ACCESS_DENIED;
    // EINVAL or ENOSYS means RENAME_NOREPLACE is not supported there. The fallback checks for an
    // existing target with lstat and then renames.
    if (errno == EINVAL || errno == ENOSYS) {
        struct stat st;
        if (lstat(to, &st) == 0)
            return ERROR_ACCESS_DENIED;
        return rename(from, to) == 0 ? NO_ERROR : oserror(errno);
    }
    return oserror(errno);
}
