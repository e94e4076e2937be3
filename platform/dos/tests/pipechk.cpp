// PIPECHK: the runtime's pipe calls against a host pipe.
//   PIPECHK NAME
// Opens \PIPE\NAME, checks an empty peek (state connected), sends "R",
// waits with peeks until data is there, reads a counted string, writes it
// back reversed, waits until the peek reports the host's close, checks that
// a read then fails with 109, closes.  Prints one line per check and
// "PIPECHK PASSED" or "PIPECHK FAILED"; exit code 0 or 1.
#include "dosmachine.h"

static int failures;

static void check(bool ok, const char *what, uint32_t a = 0, uint32_t b = 0)
{
    conprintf("%s %s (%lu %lu)\r\n", ok ? "ok" : "FAIL", what, a, b);
    if (!ok)
        failures++;
}

// Peeks until the test holds, for at most about ten seconds.
static bool peekuntil(uint16_t h, bool wantdata, uint16_t *count, uint16_t *state, uint8_t *buf)
{
    uint32_t start = ticks();
    while (tickssince(start) < 182) {
        if (dospeekpipe(h, buf, 2, count, state))
            return false;
        if (wantdata ? *count > 0 : *state != NP_STATE_CONNECTED)
            return true;
        idlerequest(10);
    }
    return false;
}

int dosmain()
{
    const char *argv[2];
    if (getargs(argv, 2) < 1) {
        conputline("usage: PIPECHK NAME");
        return 1;
    }
    char name[80];
    sformat(name, sizeof name, "\\PIPE\\%s", argv[0]);
    uint16_t h = 0;
    uint16_t err = doscreate(name, 0, &h);
    check(err == 0, "open", err);
    if (err) {
        conputline("PIPECHK FAILED");
        return 1;
    }
    uint8_t peekbuf[4] = {0, 0, 0, 0};
    uint16_t count = 99, state = 99;
    err = dospeekpipe(h, peekbuf, 2, &count, &state);
    check(err == 0 && count == 0 && state == NP_STATE_CONNECTED, "empty peek", count, state);

    uint16_t n;
    check(doswrite(h, "R", 1, &n) == 0 && n == 1, "write ready");

    bool seen = peekuntil(h, true, &count, &state, peekbuf);
    check(seen && count == 2 && state == NP_STATE_CONNECTED && peekbuf[0] == 5 && peekbuf[1] == 'h',
          "peek sees data without taking it", count, state);

    uint8_t len = 0;
    check(dosread(h, &len, 1, &n) == 0 && n == 1 && len == 5, "read length", len);
    char text[8];
    uint16_t got = 0;
    while (got < len) {
        if (dosread(h, text + got, (uint16_t)(len - got), &n) || !n)
            break;
        got = (uint16_t)(got + n);
    }
    check(got == 5 && memcmp(text, "hello", 5) == 0, "read text", got);
    char back[5];
    for (int i = 0; i < 5; i++)
        back[i] = text[4 - i];
    check(doswrite(h, back, 5, &n) == 0 && n == 5, "write reply", n);

    seen = peekuntil(h, false, &count, &state, peekbuf);
    check(seen && state == NP_STATE_CLOSING, "peek sees the host's close", count, state);
    err = dosread(h, text, 1, &n);
    check(err == 109 && n == 0, "read after the close", err, n);
    check(dosclose(h) == 0, "close");
    conputline(failures ? "PIPECHK FAILED" : "PIPECHK PASSED");
    return failures ? 1 : 0;
}
