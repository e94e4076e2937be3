/* Telnet on the caller's line.
 *
 * Callers reach a BBS over telnet today, and a door must never see telnet
 * negotiation. With -telnet the host offers binary mode both ways, suppress
 * go-ahead and server echo, answers the caller's negotiation, strips every
 * command and subnegotiation from the caller's bytes (IAC IAC is one FFh
 * byte), turns CR NUL and CR LF into CR, and doubles FFh in door output.
 *
 * The filter is a byte-at-a-time state machine, so a sequence split across
 * reads is handled the same as one that arrives whole. */
#ifndef ZEMB_HOST_TELNET_H
#define ZEMB_HOST_TELNET_H

#include <stddef.h>

enum {
    TELNET_IAC = 255, TELNET_DONT = 254, TELNET_DO = 253, TELNET_WONT = 252,
    TELNET_WILL = 251, TELNET_SB = 250, TELNET_SE = 240,
    TELOPT_BINARY = 0, TELOPT_ECHO = 1, TELOPT_SGA = 3
};

/* Where the filter stands in the caller's byte stream, and which options are
 * on. One per line; telnetinit() gives the state right after the greeting. */
struct telnetstate {
    unsigned char mode;          /* TS_DATA, TS_IAC, ... (telnet.cpp) */
    unsigned char verb;          /* DO/DONT/WILL/WONT awaiting its option byte */
    unsigned char aftercr;       /* last data byte passed on was CR */
    unsigned char localon[256];  /* we WILL option n (we agreed to do it) */
    unsigned char remoteon[256]; /* caller WILL option n (we asked it to) */
};

/* Longest greeting telnetinit() writes, and the most reply bytes one input
 * byte can cause. */
#define TELNET_GREETING_MAX 16
#define TELNET_REPLY_MAX 3

/* Starts a line's state and writes the greeting that offers our options to
 * greeting (TELNET_GREETING_MAX bytes); returns its length. */
size_t telnetinit(struct telnetstate *ts, unsigned char *greeting);

/* Filters n caller bytes from in. Data for the door goes to out (at most n
 * bytes; returns how many); answers to the caller's negotiation go to reply,
 * which must hold n * TELNET_REPLY_MAX bytes, and *replylen says how many. */
size_t telnetfilter(struct telnetstate *ts, const unsigned char *in, size_t n,
                    unsigned char *out, unsigned char *reply, size_t *replylen);

/* Copies n bytes of door output to out, doubling every FFh byte; out must
 * hold 2 * n bytes. Returns the length written. */
size_t telnetescape(const unsigned char *in, size_t n, unsigned char *out);

#endif
