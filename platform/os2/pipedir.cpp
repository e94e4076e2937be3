// The pipe directory: where the sockets that stand for named pipes live.
// It must be ours alone, since whoever can reach a pipe can speak for the
// DOS side of a node.
#include "internal.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

static thread_local char dirbuf[256];
static thread_local char errbuf[512];

// Prints a refusal once per distinct reason: pipe calls are retried often.
static void tellonce(const char *text)
{
    static char last[512];
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&lock);
    if (strcmp(last, text) != 0) {
        snprintf(last, sizeof last, "%s", text);
        fprintf(stderr, "%s\n", text);
        fflush(stderr);
    }
    pthread_mutex_unlock(&lock);
}

static PCSZ refuse(const char *fmt, const char *dir, unsigned long n)
{
    snprintf(errbuf, sizeof errbuf, fmt, dir, n);
    tellonce(errbuf);
    return nullptr;
}

PCSZ os2_pipedirerror(void)
{
    return errbuf;
}

PCSZ os2_pipedir(void)
{
    const char *env = getenv("ZEMB_PIPEDIR");
    int n;
    if (env && *env)
        n = snprintf(dirbuf, sizeof dirbuf, "%s", env);
    else
        n = snprintf(dirbuf, sizeof dirbuf, "/tmp/zemb-%lu", (unsigned long)geteuid());
    errbuf[0] = 0;
    if (n <= 0 || n >= (int)sizeof dirbuf - 16)
        return refuse("pipe directory %s: name too long (%lu)", dirbuf, (unsigned long)n);
    while (n > 1 && dirbuf[n - 1] == '/')
        dirbuf[--n] = 0;

    if (mkdir(dirbuf, 0700) != 0 && errno != EEXIST)
        return refuse("pipe directory %s cannot be created (errno %lu)", dirbuf,
                      (unsigned long)errno);
    struct stat st;
    if (lstat(dirbuf, &st) != 0)
        return refuse("pipe directory %s cannot be examined (errno %lu)", dirbuf,
                      (unsigned long)errno);
    if (!S_ISDIR(st.st_mode))
        return refuse("pipe directory %s is not a directory (mode %lo); refusing it", dirbuf,
                      (unsigned long)st.st_mode);
    if (st.st_uid != geteuid())
        return refuse("pipe directory %s belongs to another user (uid %lu); refusing it", dirbuf,
                      (unsigned long)st.st_uid);
    if (st.st_mode & 077)
        return refuse("pipe directory %s is open to other users (mode %03lo, must be 700); "
                      "refusing it", dirbuf, (unsigned long)(st.st_mode & 0777));
    return dirbuf;
}
