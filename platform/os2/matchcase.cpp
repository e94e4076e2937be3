// DOS file names ignore letter case, and the DOS session finds and makes
// files in whatever case DOS gives it (upper case).  On a drive-letter path
// the layer therefore takes each part of the path as the name that exists
// in any case, so that both sides always mean the same file.
#include "internal.h"

#include <dirent.h>
#include <limits.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

// The directory entry of dir whose name equals name in any case; copies it
// into name.  Returns 1 when one was found.
static int findcase(const char *dir, char *name)
{
    DIR *d = opendir(dir[0] ? dir : "/");
    if (!d)
        return 0;
    int found = 0;
    struct dirent *ent;
    while ((ent = readdir(d)) != nullptr) {
        if (strcasecmp(ent->d_name, name) == 0 && strlen(ent->d_name) == strlen(name)) {
            memcpy(name, ent->d_name, strlen(name));
            found = 1;
            break;
        }
    }
    closedir(d);
    return found;
}

void matchcase(char *path, size_t rootlen)
{
    size_t len = strlen(path);
    size_t i = rootlen;
    while (i < len) {
        while (i < len && path[i] == '/')
            i++;
        size_t end = i;
        while (end < len && path[end] != '/')
            end++;
        if (end == i)
            break;
        char saved = path[end];
        path[end] = 0;
        struct stat st;
        if (lstat(path, &st) != 0) {
            // Not there as written: look for it in another case.
            char name[NAME_MAX + 1];
            size_t n = end - i;
            if (n > NAME_MAX)
                n = NAME_MAX;
            memcpy(name, path + i, n);
            name[n] = 0;
            char c = path[i];
            path[i] = 0;
            int found = findcase(path, name);
            path[i] = c;
            if (!found) {
                path[end] = saved;
                return;   // the rest does not exist yet
            }
            memcpy(path + i, name, n);
        }
        path[end] = saved;
        i = end;
    }
}
