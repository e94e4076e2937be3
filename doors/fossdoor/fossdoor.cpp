// FOSSDOOR: a small door that talks to the caller through a FOSSIL driver.
//
//   FOSSDOOR                  the interactive menu (the demo's door)
//   FOSSDOOR ECHO [end]       echoes every byte unchanged with block reads
//                             and writes (18h/19h) until the text end (default
//                             +++END+++) has passed through
//   FOSSDOOR ECHOCHAR [end]   the same with one byte per call (02h/01h)
//   FOSSDOOR PATTERN n [BLOCK|CHAR|NOWAIT]
//                             sends n bytes, byte k being k mod 256, with 19h
//                             (or 01h, or 0Bh), waits until they are out and
//                             prints the ticks it took
//   FOSSDOOR IDLE s           makes no INT 14h call for s seconds, then ends
//   FOSSDOOR WAITCD [s]       waits until the carrier is gone, prints
//                             "FOSSDOOR: carrier lost", keeps running s more
//                             seconds (default 0), ends with code 2
//   FOSSDOOR SAY text...      sends the text and CR LF to the caller
//   FOSSDOOR RESULT ddd       tells the caller the native program's errorlevel
//   FOSSDOOR MEM              prints the conventional memory it was given
//   FOSSDOOR EXIT n           ends at once with exit code n
//
// Exit codes: 0 done, 1 no FOSSIL driver, 2 carrier lost, 10 the caller
// chose to run the native program (FOSSDOOR.BAT then runs ZEMBRUN).
#include "dosmachine.h"
#include "fossil.h"

enum { EXIT_OK = 0, EXIT_NOFOSSIL = 1, EXIT_CARRIER = 2, EXIT_RUNNATIVE = 10 };

static const char *argv[16];
static int argc;

static uint32_t number(const char *s)
{
    uint32_t v = 0;
    for (; s && *s >= '0' && *s <= '9'; s++)
        v = v * 10 + (uint32_t)(*s - '0');
    return v;
}

static uint32_t secondsticks(uint32_t s)
{
    return s * 182 / 10;
}

static char line[160];

static void sayf(const char *fmt, uint32_t a, uint32_t b = 0, uint32_t c = 0)
{
    sformat(line, sizeof line, fmt, a, b, c);
    say(line);
}

// ---- ECHO ---------------------------------------------------------------------

// Follows the end text through the stream, across block boundaries.
static const char *endtext;
static int endlen, matched;

static bool seesend(const uint8_t *p, uint16_t n)
{
    for (uint16_t i = 0; i < n; i++) {
        uint8_t c = p[i];
        if (c == (uint8_t)endtext[matched]) {
            matched++;
        } else {
            // the longest start of the end text that the stream now ends with
            int k = matched;
            for (; k > 0; k--)
                if ((uint8_t)endtext[k - 1] == c &&
                    memcmp(endtext, endtext + matched + 1 - k, k - 1) == 0)
                    break;
            matched = k;
        }
        if (matched == endlen)
            return true;
    }
    return false;
}

static uint8_t block[1024];

static int echoblocks()
{
    for (;;) {
        uint16_t n = fossilreadblock(block, sizeof block);
        if (!n) {
            // nothing buffered: wait in 02h, which gives the session's time away
            uint16_t c = fossilgetwait();
            if (c == 0 && !carrierup())
                return EXIT_CARRIER;
            block[0] = (uint8_t)c;
            n = 1;
        }
        if (!sendall(block, n))
            return EXIT_CARRIER;
        if (seesend(block, n)) {
            drain(182);
            return EXIT_OK;
        }
    }
}

static int echochars()
{
    for (;;) {
        uint16_t c = fossilgetwait();
        if (c == 0 && !carrierup())
            return EXIT_CARRIER;
        fossilputwait((uint8_t)c);
        uint8_t b = (uint8_t)c;
        if (seesend(&b, 1)) {
            drain(182);
            return EXIT_OK;
        }
    }
}

static int echomode(bool blocks)
{
    endtext = argc > 1 ? argv[1] : "+++END+++";
    endlen = (int)strlen(endtext);
    matched = 0;
    conprintf("FOSSDOOR echo until %s\r\n", endtext);
    return blocks ? echoblocks() : echochars();
}

// ---- PATTERN ------------------------------------------------------------------

static int patternmode()
{
    uint32_t total = argc > 1 ? number(argv[1]) : 0;
    const char *how = argc > 2 ? argv[2] : "BLOCK";
    for (int i = 0; i < 256; i++)
        block[i] = (uint8_t)i;
    uint32_t start = ticks();
    uint32_t sent = 0;
    if (strieq(how, "CHAR") || strieq(how, "NOWAIT")) {
        bool wait = strieq(how, "CHAR");
        for (; sent < total; sent++) {
            if ((sent & 255) == 0 && !carrierup())
                break;
            if (wait) {
                fossilputwait((uint8_t)sent);
            } else {
                // 0Bh answers 1 even when the byte found no room: keep the
                // driver's buffer from filling by flushing whenever it is full
                while (!(fossilstatus() & ST_THRE)) {
                    fossilflush();
                    idlerequest(5);
                }
                fossilputnowait((uint8_t)sent);
            }
        }
    } else {
        while (sent < total) {
            uint16_t off = (uint16_t)(sent & 255);
            uint32_t n = 256 - off;
            if (n > total - sent)
                n = total - sent;
            if (!sendall(block + off, (uint16_t)n))
                break;
            sent += n;
        }
    }
    bool out = drain(secondsticks(30));
    uint32_t took = tickssince(start);
    conprintf("FOSSDOOR pattern: %lu bytes sent in %lu ticks%s\r\n", sent, took,
              out ? "" : " (not all written)");
    if (sent < total)
        return EXIT_CARRIER;
    return EXIT_OK;
}

// ---- IDLE and WAITCD -----------------------------------------------------------------

static int idlemode()
{
    uint32_t t = secondsticks(argc > 1 ? number(argv[1]) : 15);
    conprintf("FOSSDOOR idle for %lu ticks without FOSSIL calls\r\n", t);
    uint32_t start = ticks();
    while (tickssince(start) < t)
        idlerequest(100);
    conputline("FOSSDOOR idle ended");
    return EXIT_OK;
}

static int waitcdmode()
{
    say("FOSSDOOR waits for the carrier to drop.\r\n");
    drain(182);
    while (carrierup())
        idlerequest(50);
    conputline("FOSSDOOR: carrier lost");
    uint32_t t = secondsticks(argc > 1 ? number(argv[1]) : 0);
    uint32_t start = ticks();
    while (tickssince(start) < t) {
        fossilstatus();            // still a live door: it keeps calling INT 14h
        idlerequest(100);
    }
    return EXIT_CARRIER;
}

// ---- MEM -------------------------------------------------------------------------

static int memmode()
{
    // Our own block (the MCB just below the PSP) is what DOS gave this
    // .COM: the largest free block when it was loaded.
    uint32_t own = (uint32_t)peekw((uint16_t)(pspseg() - 1), 3) * 16;
    dosregs r = newregs();
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    intcall(0x21, &r);
    uint32_t largest = (uint32_t)r.bx * 16;
    conprintf("FOSSDOOR memory: %lu bytes own block, %lu bytes largest free block\r\n", own, largest);
    uint16_t info;
    if (fossilinit(&info)) {
        sayf("FOSSDOOR memory: %lu bytes own block, %lu bytes largest free block\r\n", own, largest);
        drain(182);
    }
    return EXIT_OK;
}

// ---- the interactive menu -------------------------------------------------------

static const char menu[] =
    "\r\n"
    "FOSSDOOR - a sample FOSSIL door\r\n"
    "  E  echo a line back (0Ch read-ahead, 18h block reads)\r\n"
    "  S  show the status word (03h)\r\n"
    "  I  show the driver information (1Bh)\r\n"
    "  R  run the native program (the batch runs ZEMBRUN)\r\n"
    "  Q  quit\r\n"
    "Choice: ";

static void showstatus()
{
    drain(182);                    // what the door wrote so far is out first
    uint16_t s = fossilstatus();
    sayf("\r\nStatus word %04XH:", s);
    if (s & ST_DCD)
        say(" DCD");
    if (s & ST_RDA)
        say(" RDA");
    if (s & ST_THRE)
        say(" THRE");
    if (s & ST_TSRE)
        say(" TSRE");
    say("\r\n");
}

static void showinfo()
{
    uint8_t info[19];
    memset(info, 0, sizeof info);
    uint16_t n = fossilinfo(info, sizeof info);
    uint16_t idoff = (uint16_t)(info[4] | info[5] << 8), idseg = (uint16_t)(info[6] | info[7] << 8);
    char id[64];
    uint16_t i = 0;
    for (; i < sizeof id - 1; i++) {
        id[i] = (char)peekb(idseg, (uint16_t)(idoff + i));
        if (!id[i])
            break;
    }
    id[i] = 0;
    sayf("\r\nDriver information (%u bytes): size %u, FOSSIL revision %u", n,
         (uint32_t)(info[0] | info[1] << 8), info[2]);
    sayf(", driver revision %u\r\n", info[3]);
    say("  id: ");
    say(id);
    sayf("\r\n  input buffer %u, free %u", (uint32_t)(info[8] | info[9] << 8),
         (uint32_t)(info[10] | info[11] << 8));
    sayf("; output buffer %u, free %u\r\n", (uint32_t)(info[12] | info[13] << 8),
         (uint32_t)(info[14] | info[15] << 8));
    sayf("  screen %u x %u, baud mask %u\r\n", info[16], info[17], info[18]);
}

// Reads a line from the caller, echoing it: waits with the read-ahead
// (0Ch) and takes what came with block reads (18h).
static bool readline(char *buf, int size)
{
    int n = 0;
    for (;;) {
        if (fossilpeek() == 0xFFFF) {
            if (!carrierup())
                return false;
            idlerequest(20);
            continue;
        }
        uint8_t in[32];
        uint16_t got = fossilreadblock(in, sizeof in);
        for (uint16_t i = 0; i < got; i++) {
            uint8_t c = in[i];
            if (c == '\r') {
                buf[n] = 0;
                say("\r\n");
                return true;
            }
            if ((c == 8 || c == 127) && n > 0) {
                n--;
                say("\b \b");
            } else if (c >= 32 && n < size - 1) {
                buf[n++] = (char)c;
                fossilputnowait(c);
            }
        }
    }
}

static int menumode()
{
    uint16_t info;
    fossilinit(&info);
    say("\r\nWelcome to FOSSDOOR.\r\n");
    for (;;) {
        say(menu);
        uint16_t c = fossilgetwait();
        if (c == 0 && !carrierup())
            return EXIT_CARRIER;
        c = (uint16_t)upcase((char)c);
        if (c >= 32 && c < 127)
            fossilputwait((uint8_t)c);
        say("\r\n");
        switch (c) {
        case 'E': {
            say("Type a line: ");
            char text[80];
            if (!readline(text, sizeof text))
                return EXIT_CARRIER;
            say("You typed: ");
            say(text);
            say("\r\n");
            break;
        }
        case 'S':
            showstatus();
            break;
        case 'I':
            showinfo();
            break;
        case 'R':
            say("Running the native program...\r\n");
            drain(182);
            return EXIT_RUNNATIVE;
        case 'Q':
            say("Goodbye.\r\n");
            drain(182);
            return EXIT_OK;
        default:
            break;
        }
    }
}

static int saymode()
{
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            say(" ");
        say(argv[i]);
    }
    say("\r\n");
    drain(182);
    return EXIT_OK;
}

// FOSSDOOR.BAT hands over ZEMBRUN's errorlevel as three digits.
static int resultmode()
{
    sayf("\r\nThe native program ended with errorlevel %lu.\r\n", number(argc > 1 ? argv[1] : "0"));
    drain(182);
    return EXIT_OK;
}

int dosmain()
{
    argc = getargs(argv, 16);
    const char *mode = argc > 0 ? argv[0] : "";
    if (strieq(mode, "MEM"))
        return memmode();
    if (strieq(mode, "EXIT"))
        return (int)(number(argc > 1 ? argv[1] : "0") & 255);
    if (strieq(mode, "IDLE"))
        return idlemode();

    uint16_t info;
    if (!fossilinit(&info)) {
        conputline("FOSSDOOR: no FOSSIL driver on INT 14h");
        return EXIT_NOFOSSIL;
    }
    conprintf("FOSSDOOR: FOSSIL revision %u, highest function %02XH\r\n", (uint32_t)(info >> 8),
              (uint32_t)(info & 0xFF));
    int rc;
    if (strieq(mode, "ECHO"))
        rc = echomode(true);
    else if (strieq(mode, "ECHOCHAR"))
        rc = echomode(false);
    else if (strieq(mode, "PATTERN"))
        rc = patternmode();
    else if (strieq(mode, "WAITCD"))
        rc = waitcdmode();
    else if (strieq(mode, "SAY"))
        rc = saymode();
    else if (strieq(mode, "RESULT"))
        rc = resultmode();
    else
        rc = menumode();
    if (rc == EXIT_CARRIER)
        conputline("FOSSDOOR: carrier lost");
    return rc;
}
