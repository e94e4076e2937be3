// Part of the DOS link runtime: pipe connection and signal sender.
#include "pipelink.h"
#include "linkstate.h"
#include "sdaswap.h"
#include "signals.h"
#include "dosmachine.h"

uint16_t datapipe;
uint16_t signalpipe;
bool carrier;
uint16_t ioerror;
uint8_t dataflagname[256];
uint8_t idleflagname[256];

bool takestatus()
{
    bool ok = ioerror == 0;
    ioerror = 0;
    return ok;
}

// A transfer that fails leaves its DOS error pending for the next check.
uint16_t linkwrite(uint16_t h, const void *p, uint16_t n)
{
    uint16_t done = 0;
    uint16_t err = doswrite(h, p, n, &done);
    if (err) {
        ioerror = err;
        return 0;
    }
    return done;
}

uint16_t linkread(uint16_t h, void *p, uint16_t n)
{
    uint16_t done = 0;
    uint16_t err = dosread(h, p, n, &done);
    if (err) {
        ioerror = err;
        return 0;
    }
    return done;
}

void sendsig(uint8_t b)
{
    uint16_t done = 0;
    uint16_t err = doswrite(signalpipe, &b, 1, &done);
    // A write that moves nothing without a DOS error is recorded as error 101, so the next
    // takestatus sees it.
    if (err)
        ioerror = err;
    else if (done != 1)
        ioerror = 101;
}

void sendpstring(uint16_t seg, uint16_t off)
{
    uint8_t buf[256];
    // The total includes the length byte: a 5-character string sends 6 bytes, and at most 256 fit
    // buf.
    uint16_t total = peekb(seg, off) + 1;
    fartonear(buf, seg, off, total);
    uint16_t sent = 0;
    while (sent < total) {
        uint16_t n = linkwrite(signalpipe, buf + sent, total - sent);
        // Any pending error ends the link, including one left by an earlier call.
        if (!takestatus()) {
            carrier = false;
            return;
        }
        if (n == 0) {
            // Nothing moved and no error: the pipe takes no more.
            carrier = false;
            return;
        }
        sent += n;
    }
}

uint16_t requestexec(uint16_t progseg, uint16_t progoff, uint16_t parmseg, uint16_t parmoff)
{
    if (!enterdos())
        return execfailed;
    sendsig(SIG_EXEC);
    // execstatuscheck, from linkconfig.h, decides whether a failed signal byte drops the link
    // before the strings go.
    if (execstatuscheck && carrier)
        carrier = takestatus();
    sendpstring(progseg, progoff);
    sendpstring(parmseg, parmoff);
    uint8_t reply = 0;
    uint16_t done = 0;
    // Waits for the host's single reply byte; a read that returns fewer bytes is recorded as error
    // 100.
    uint16_t err = dosread(signalpipe, &reply, 1, &done);
    if (err) {
        ioerror = err;
        return execfailed;
    }
    if (done != 1) {
        ioerror = 100;
        return execfailed;
    }
    return reply;
}

void sendinactive()
{
    if (!enterdos())
        return;
    sendsig(SIG_INACTIVE);
    // Only lowers carrier; a lost link is never raised again here.
    if (carrier)
        carrier = takestatus();
}

// A flag-file name as a DOS path: the first 79 characters, NUL-terminated.
static void flagpath(char *out, const uint8_t *s)
{
    uint16_t n = s[0] > 79 ? 79 : s[0];
    for (uint16_t i = 0; i < n; i++)
        out[i] = (char)s[i + 1];
    out[n] = 0;
}

void ackflag()
{
    if (dataflagname[0] == 0)
        return;
    char from[80], to[80];
    flagpath(from, dataflagname);
    flagpath(to, idleflagname);
    // A failed rename leaves its error pending, and SIG_SENDBACK is sent either way.
    uint16_t err = dosrename(from, to);
    if (err)
        ioerror = err;
    sendsig(SIG_SENDBACK);
}
