// ZEMBDOOR: runs a door that writes straight into the text screen and reads
// the BIOS keyboard, and shows it to the caller on the other end of the
// node's pipes.  While the door runs as our child, the timer entry scrapes
// the screen and feeds the caller's keys (tick.cpp), and INT 14h serves
// ZEMBRUN's exec requests (doorint.cpp).
#include "dosmachine.h"
#include "doorlink.h"
#include "pipelink.h"
#include "entries.h"
#include "keyboard.h"
#include "signals.h"
#include "screen.h"
#include "tick.h"
#include "doorargs.h"

static const char banner[] = "Zembo Dos Door v0.5rev1";

// Program-wide rather than on the stack: the handler stack lies 512 bytes
// below the point where the main program waits in its exec call, so the
// frames of that call must stay small.
static doorargs args;
static char comspec[128];
static char childtail[260];
static char textbuf[300];

// Opens a pipe the way ZEMBDOOR waits for it: the time-out test comes
// before the success test, and the 100 ms wait follows every attempt.
static void waitforpipe(uint16_t *handle, const char *name, bool escaborts, const char *timeouttext)
{
    uint32_t start = ticks();
    for (;;) {
        uint16_t err = doscreate(name, 0, handle);
        if (escaborts && keyready()) {
            if ((keyread() & 0xFF) == 0x1B) {
                conputline("Zembo Dos aborted");
                dosexit(1);
            }
        }
        if ((int32_t)(ticks() - start) > 540) {
            conputline(timeouttext);
            dosexit(3);
        }
        releaseslice(100);
        if (!err)
            return;
    }
}

static void sendstarttext()
{
    uint8_t text[64];
    uint8_t n = 0;
    text[++n] = 0x1B;
    text[++n] = '[';
    text[++n] = '2';
    text[++n] = 'J';
    for (const char *s = banner; *s; s++)
        text[++n] = (uint8_t)*s;
    text[++n] = '\r';
    text[++n] = '\n';
    text[0] = n;
    txstring(text);
    flushtx();
}

static void closepipe(uint16_t handle, const char *what)
{
    uint16_t err = dosclose(handle);
    if (err) {
        ioerror = err;
        conprintf("Error closing %s : %u\r\n", what, err);
    }
}

// Runs the door through the command interpreter and waits for it to end.
// A door that cannot be started is not reported: the run simply ends.
static void runchild()
{
    if (!envlookup("COMSPEC", comspec, sizeof comspec))
        return;
    sformat(childtail, sizeof childtail, "/C %s", args.childcmd);
    dosexec(comspec, childtail);
}

int dosmain()
{
    passcount = 2;

    static const char *argv[64];
    int argc = getargs(argv, 64);
    if (argc < 2) {
        conputline("Syntax  : ZEMBDOOR [-Y=<n>] <NodeNo> Progname Progparam1 Progparam2 ...");
        conputline("Example : ZEMBDOOR -Y=23 01 hello.bat par1 iamparam2 param3");
        return 0;
    }
    parsedoorargs(argc, argv, &args);
    screenrows = args.screenrows;
    if (!allocshadow(screenrows)) {
        conputline("Zembo Dos: not enough memory");
        return 3;
    }
    clearshadow();

    conputline(banner);
    sformat(textbuf, sizeof textbuf, "\\PIPE\\ZEMBOUT.%s", args.node);
    conprintf("Waiting for data-pipe %s to be installed. Press ESC to abort.\r\n", textbuf);
    waitforpipe(&datapipe, textbuf, true, "Timeout on Pipe \\PIPE\\ZEMBOUT");
    conputline("ZEMBOUT installed");
    sformat(textbuf, sizeof textbuf, "\\PIPE\\ZEMBSIG.%s", args.node);
    waitforpipe(&signalpipe, textbuf, false, "Timeout on Pipe \\PIPE\\ZEMBSIG");
    conputline("ZEMBSIG installed");

    txcount = 0;
    rxcount = 0;
    idlecount = 0;
    carrier = true;
    readpstring(dataflagname);
    readpstring(idleflagname);
    memcpy(textbuf, dataflagname + 1, dataflagname[0]);
    textbuf[dataflagname[0]] = 0;
    conprintf("Flagfile : %s\r\n", textbuf);

    sendstarttext();
    conputline("Zembo Dos Door Installed");
    extkey = false;

    busyreply = 0;  // a re-entered INT 14h call returns unchanged
    hookvectors(entryoffset(int14entry), entryoffset(tickentry));
    // The runtime takes no interrupt vectors of its own at start-up, so
    // there are none to give back to the child around the run.
    runchild();
    unhookvectors();

    flushtx();
    conputline("Sending Stop-Signal");
    sendsig(SIG_STOP);
    closepipe(signalpipe, "Signal Pipe");
    closepipe(datapipe, "Data Pipe");
    conputline(carrier ? "Zembo DOS ended." : "Zembo DOS: Carrier lost");
    return 0;
}
