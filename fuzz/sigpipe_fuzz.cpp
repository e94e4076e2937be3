// Fuzzes the signal-pipe reader: the bytes a DOS side could send on the
// signal pipe (signal bytes, counted strings cut short, exec requests with
// %P and %K anywhere) are written into a pipe, and the watcher's reader
// handles signals from it until the pipe ends.
//
// The first input byte picks the run's settings (the inactivity limit and
// the COM handle), so both the counting and the replacement are covered.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runstate.h"
#include "watch.h"

static int execs;

static int hastoken(const char *text)
{
    for (const char *p = text; p[0] && p[1]; p++)
        if (p[0] == '%' && strchr("PpKk", p[1]))
            return 1;
    return 0;
}

// The watcher sleeps while main serves an exec request; here the sleep is
// main: the request's two strings are checked and joined as main does.
extern "C" APIRET __wrap_DosSleep(ULONG)
{
    if (!execit)
        return 0;
    size_t prog = strlen(progbuffer), param = strlen(parambuffer);
    if (prog > 255 || param > 255 || hastoken(progbuffer) || hastoken(parambuffer))
        abort();
    joinexecline();
    if (strlen(progbuffer) != prog + 1 + param)
        abort();
    errorlevel = (uint8_t)execs++;
    execit = 0;
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    logfilename[0] = 0;   // no log file
    if (!freopen("/dev/null", "w", stdout))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 60000)   // a pipe holds 64 KiB without a reader
        return 0;
    static const int32_t handles[] = {5, 0, -7, 123456, INT32_MIN, INT32_MAX};
    abortinactive = data[0] & 3;
    comhandle = handles[(data[0] >> 2) % 6];
    snprintf(nodeno, sizeof nodeno, "%s", (data[0] & 0x80) ? "123456789" : "01");
    stopit = 0;
    execit = 0;
    countinactive = 0;
    int fds[2];
    if (pipe(fds) != 0)
        abort();
    if (write(fds[1], data + 1, size - 1) != (ssize_t)(size - 1))
        abort();
    close(fds[1]);
    size_t handled = 0;
    while (handlesignal((HPIPE)fds[0]) == 0) {
        if (++handled > size)   // every signal takes at least one byte
            abort();
    }
    // The limit ends the run once reached; a limit of 0 never does.
    if (abortinactive == 0 && stopit && memchr(data + 1, SIG_STOP, size - 1) == nullptr)
        abort();
    close(fds[0]);
    return 0;
}
