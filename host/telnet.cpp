/* Telnet filter for the caller's line: see telnet.h. */
#include "telnet.h"

#include <string.h>

enum { TS_DATA, TS_IAC, TS_VERB, TS_SB, TS_SBIAC };

/* Options we are willing to do ourselves, and to let the caller do. */
static int localwanted(unsigned char opt)
{
    return opt == TELOPT_BINARY || opt == TELOPT_ECHO || opt == TELOPT_SGA;
}

static int remotewanted(unsigned char opt)
{
    return opt == TELOPT_BINARY || opt == TELOPT_SGA;
}

static void put3(unsigned char *reply, size_t *len, unsigned char verb, unsigned char opt)
{
    reply[(*len)++] = TELNET_IAC;
    reply[(*len)++] = verb;
    reply[(*len)++] = opt;
}

size_t telnetinit(struct telnetstate *ts, unsigned char *greeting)
{
    static const unsigned char offered[][2] = {
        {TELNET_WILL, TELOPT_ECHO}, {TELNET_WILL, TELOPT_SGA}, {TELNET_DO, TELOPT_SGA},
        {TELNET_WILL, TELOPT_BINARY}, {TELNET_DO, TELOPT_BINARY},
    };
    size_t len = 0;
    memset(ts, 0, sizeof *ts);
    ts->mode = TS_DATA;
    /* What we offer counts as on: an agreeing answer then needs no reply,
     * which keeps the two sides from acknowledging each other forever. */
    for (size_t i = 0; i < sizeof offered / sizeof offered[0]; i++) {
        if (offered[i][0] == TELNET_WILL)
            ts->localon[offered[i][1]] = 1;
        else
            ts->remoteon[offered[i][1]] = 1;
        put3(greeting, &len, offered[i][0], offered[i][1]);
    }
    return len;
}

/* Answers DO/DONT/WILL/WONT for one option. A reply is sent only when the
 * option's state changes, so agreement is never answered twice. */
static void negotiate(struct telnetstate *ts, unsigned char verb, unsigned char opt,
                      unsigned char *reply, size_t *len)
{
    switch (verb) {
    case TELNET_DO:
        if (localwanted(opt)) {
            if (!ts->localon[opt]) {
                ts->localon[opt] = 1;
                put3(reply, len, TELNET_WILL, opt);
            }
        } else {
            put3(reply, len, TELNET_WONT, opt);
        }
        break;
    case TELNET_DONT:
        if (ts->localon[opt]) {
            ts->localon[opt] = 0;
            put3(reply, len, TELNET_WONT, opt);
        }
        break;
    case TELNET_WILL:
        if (remotewanted(opt)) {
            if (!ts->remoteon[opt]) {
                ts->remoteon[opt] = 1;
                put3(reply, len, TELNET_DO, opt);
            }
        } else {
            put3(reply, len, TELNET_DONT, opt);
        }
        break;
    case TELNET_WONT:
        if (ts->remoteon[opt]) {
            ts->remoteon[opt] = 0;
            put3(reply, len, TELNET_DONT, opt);
        }
        break;
    }
}

size_t telnetfilter(struct telnetstate *ts, const unsigned char *in, size_t n,
                    unsigned char *out, unsigned char *reply, size_t *replylen)
{
    size_t outlen = 0;
    *replylen = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = in[i];
        switch (ts->mode) {
        case TS_DATA:
            if (c == TELNET_IAC) {
                ts->mode = TS_IAC;
                break;
            }
            /* CR NUL and CR LF are how a telnet client sends Return. */
            if (ts->aftercr && (c == 0 || c == '\n')) {
                ts->aftercr = 0;
                break;
            }
            ts->aftercr = (c == '\r');
            out[outlen++] = c;
            break;
        case TS_IAC:
            if (c == TELNET_IAC) {
                ts->aftercr = 0;
                out[outlen++] = c;
                ts->mode = TS_DATA;
            } else if (c >= TELNET_WILL && c <= TELNET_DONT) {
                ts->verb = c;
                ts->mode = TS_VERB;
            } else if (c == TELNET_SB) {
                ts->mode = TS_SB;
            } else {
                ts->mode = TS_DATA; /* NOP, GA, AYT, BRK, ...: dropped */
            }
            break;
        case TS_VERB:
            negotiate(ts, ts->verb, c, reply, replylen);
            ts->mode = TS_DATA;
            break;
        case TS_SB:
            if (c == TELNET_IAC)
                ts->mode = TS_SBIAC;
            break;
        case TS_SBIAC:
            /* IAC SE ends the subnegotiation; IAC IAC is data inside it. */
            ts->mode = (c == TELNET_SE) ? TS_DATA : TS_SB;
            break;
        }
    }
    return outlen;
}

size_t telnetescape(const unsigned char *in, size_t n, unsigned char *out)
{
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        out[len++] = in[i];
        if (in[i] == TELNET_IAC)
            out[len++] = TELNET_IAC;
    }
    return len;
}
