// OS/2 paths to POSIX paths.  A drive letter stands for the directory named
// by ZEMB_DRIVE_<letter>; the DOS session mounts the same directories as its
// drives, so both sides name one file with one OS/2 path.
#include "internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

APIRET os2_translatepath(PCSZ os2path, char *out, ULONG outsize)
{
    if (!os2path || !out || outsize == 0)
        return ERROR_INVALID_PARAMETER;
    const char *rest = os2path;
    size_t n = 0;
    char c = os2path[0];
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && os2path[1] == ':') {
        char var[] = "ZEMB_DRIVE_X";
        var[11] = (char)(c & ~0x20);
        const char *root = getenv(var);
        if (!root || !*root)
            return ERROR_PATH_NOT_FOUND;
        n = strlen(root);
        if (n >= outsize)
            return ERROR_FILENAME_EXCED_RANGE;
        memcpy(out, root, n);
        rest = os2path + 2;
        // "X:A" (relative to the drive) and "X:\A" both land under the root.
        if (*rest != '\\' && *rest != '/') {
            if (n + 1 >= outsize)
                return ERROR_FILENAME_EXCED_RANGE;
            out[n++] = '/';
        }
    }
    for (; *rest; rest++) {
        if (n + 1 >= outsize)
            return ERROR_FILENAME_EXCED_RANGE;
        out[n++] = *rest == '\\' ? '/' : *rest;
    }
    out[n] = 0;
    return NO_ERROR;
}
