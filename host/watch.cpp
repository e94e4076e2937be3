#include "watch.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "hostlog.h"
#include "runstate.h"

// Overwrites every occurrence of the token (upper- or lower-case form) with
// the two characters in two.  The text is scanned once from left to right
// and replaced characters are never examined again, so a value that itself
// looks like a token (a node id "%K") cannot make the replacement endless.
static void replacetoken(char *text, const char *token, const char two[2])
{
    char upper[2] = {(char)toupper((unsigned char)token[0]), (char)toupper((unsigned char)token[1])};
    char lower[2] = {(char)tolower((unsigned char)token[0]), (char)tolower((unsigned char)token[1])};
    for (char *p = text; p[0] && p[1];) {
        if ((p[0] == upper[0] && p[1] == upper[1]) || (p[0] == lower[0] && p[1] == lower[1])) {
            p[0] = two[0];
            p[1] = two[1];
            p += 2;
        } else {
            p++;
        }
    }
}

void setparamto(char *text, const char *token, int32_t number)
{
    // A negative handle gives the digits of its magnitude.
    int64_t n = number < 0 ? -(int64_t)number : number;
    char two[2] = {(char)('0' + (n / 10) % 10), (char)('0' + n % 10)};
    replacetoken(text, token, two);
}

void setparamtostr(char *text, const char *token, const char *value)
{
    char two[2] = {' ', ' '};
    if (value[0]) {
        two[0] = value[0];
        if (value[1])
            two[1] = value[1];
    }
    replacetoken(text, token, two);
}

int getsignalstr(HPIPE pipe, char *buf)
{
    unsigned char len = 0;
    ULONG got = 0;
    buf[0] = 0;
    if (DosRead(pipe, &len, 1, &got) != 0 || got != 1)
        return -1;
    ULONG have = 0;
    while (have < len) {
        got = 0;
        if (DosRead(pipe, buf + have, len - have, &got) != 0 || got == 0)
            return -1;
        have += got;
    }
    buf[len] = 0;
    return 0;
}

void joinexecline(void)
{
    // 255 + blank + 255 + NUL is exactly the size of progbuffer.
    size_t len = strlen(progbuffer);
    snprintf(progbuffer + len, sizeof progbuffer - len, " %s", parambuffer);
}

static void pipebroken(void)
{
    // Once the run is ending, main disconnects the pipes itself; the read
    // that this ends is no news worth a message.
    if (stopit) {
        DosSleep(2000);
        return;
    }
    writetolog("* Signal Pipe broken, Zembport aborted ?");
    printf("Signal Pipe broken Zembport aborted ?\n");
    fflush(stdout);
    dosended = 1;
    stopit = 1;
    DosSleep(2000);
}

int getexecsignal(HPIPE pipe)
{
    if (getsignalstr(pipe, progbuffer) != 0 || getsignalstr(pipe, parambuffer) != 0)
        return -1;
    setparamto(progbuffer, "%P", comhandle);
    setparamtostr(progbuffer, "%K", nodeno);
    setparamto(parambuffer, "%P", comhandle);
    setparamtostr(parambuffer, "%K", nodeno);
    execit = 1;
    while (execit)
        DosSleep(300);
    unsigned char reply = errorlevel;
    ULONG written;
    DosWrite(pipe, &reply, 1, &written);
    return 0;
}

int handlesignal(HPIPE pipe)
{
    ULONG got = 0;
    // A read that fails or that finds the pipe ended (the DOS side closed it
    // without SIG_STOP) ends the run.
    if (DosRead(pipe, &sigin, 1, &got) != 0 || got != 1)
        return -1;
    switch (sigin) {
    case SIG_INACTIVE:
        // Counted before it is reported: door output that follows the
        // report then always finds the count and resets it.
        if (abortinactive != 0)
            countinactive++;
        printf("Inactivity \n");
        fflush(stdout);
        writetolog(LEAD_EVENT, "?Door inactive for 10 seconds");
        if (abortinactive != 0 && countinactive >= abortinactive) {
            writetolog("* inactivity counter elapsed -> aborting door");
            stopit = 1;
            DosSleep(1000);
        }
        break;
    case SIG_SENDBACK:
        sendback = 1;
        break;
    case SIG_STOP:
        dosended = 1;
        stopit = 1;
        DosSleep(1000);
        break;
    case SIG_EXEC:
        // A request cut off in the middle is never run.
        if (getexecsignal(pipe) != 0)
            return -1;
        countinactive = 0;
        break;
    default:
        break;
    }
    return 0;
}

void APIENTRY watchsig(ULONG)
{
    for (;;)
        if (handlesignal(hSignal) != 0)
            pipebroken();
}
