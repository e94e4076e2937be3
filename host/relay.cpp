#include "relay.h"

#include <cstdio>
#include <cstring>

#include <atomic>
#include <mutex>

#include "hostlog.h"
#include "link.h"
#include "port.h"
#include "runstate.h"
#include "telnet.h"

static unsigned char outbuffer[RELAYBUF];
static unsigned char inbuffer[RELAYBUF];
static KBDKEYINFO keyinfo;

// Telnet mode: the filter's state (fromcom's alone), a buffer for door output
// with FFh doubled, and a lock so that a negotiation answer from fromcom never
// lands inside an IAC IAC pair that tocom is writing.
static telnetstate telnet;
static unsigned char rawinput[RELAYBUF];
static unsigned char telnetreply[RELAYBUF * TELNET_REPLY_MAX];
static unsigned char escapedoutput[RELAYBUF * 2];
static std::mutex portwrite;

// tocom's progress, for the wait at the end of a run: it holds door bytes
// not yet written, and the bytes it has written to the port so far.
static std::atomic<uint8_t> outputbusy{0};
static std::atomic<uint32_t> outputmoved{0};

void telnetstart(void)
{
    unsigned char greeting[TELNET_GREETING_MAX];
    size_t len = telnetinit(&telnet, greeting);
    ULONG written;
    DosWrite((HFILE)comhandle, greeting, (ULONG)len, &written);
}

// Reads the port like DosRead; in telnet mode the bytes are the caller's data
// with the telnet commands taken out and answered.
static APIRET readcaller(unsigned char *buf, ULONG size, ULONG *got)
{
    if (!telnetmode)
        return DosRead((HFILE)comhandle, buf, size, got);
    ULONG raw = 0;
    APIRET rc = DosRead((HFILE)comhandle, rawinput, size, &raw);
    *got = 0;
    if (rc != 0)
        return rc;
    size_t replylen = 0;
    *got = (ULONG)telnetfilter(&telnet, rawinput, raw, buf, telnetreply, &replylen);
    if (replylen > 0) {
        std::lock_guard<std::mutex> hold(portwrite);
        ULONG written;
        DosWrite((HFILE)comhandle, telnetreply, (ULONG)replylen, &written);
    }
    return 0;
}

// Writes all of buf to the port.  A write that times out on a slow or held
// line is taken up again where it stopped; only a line that fails or has
// lost its carrier drops the rest.
static void writeall(const unsigned char *buf, ULONG len)
{
    while (len > 0) {
        ULONG written = 0;
        APIRET rc = DosWrite((HFILE)comhandle, (PVOID)buf, len, &written);
        if (written > len)
            written = len;
        outputmoved += written;
        buf += written;
        len -= written;
        if (rc != 0 || comhandle == 0 || (len > 0 && carrierlost()))
            return;
    }
}

// Writes door output to the port; in telnet mode FFh goes out doubled.
static void writecaller(const unsigned char *buf, ULONG len)
{
    if (!telnetmode) {
        writeall(buf, len);
        return;
    }
    size_t n = telnetescape(buf, len, escapedoutput);
    std::lock_guard<std::mutex> hold(portwrite);
    writeall(escapedoutput, (ULONG)n);
}

static void toport(const char *text)
{
    ULONG written;
    DosWrite((HFILE)comhandle, (PVOID)text, (ULONG)strlen(text), &written);
}

int waitforoutput(void)
{
    uint32_t last = outputmoved;
    int stalled = 0;
    while (!outputended) {
        if (carrierlost())
            return 1;
        // tocom idle with nothing new: the pipe is empty although the DOS
        // side has not closed its end
        if (!outputbusy && stalled >= OUTPUT_QUIET_MS)
            break;
        if (stalled >= OUTPUT_STALL_MS)
            break; // the line takes nothing more
        DosSleep(100);
        if (outputmoved != last) {
            last = outputmoved;
            stalled = 0;
        } else {
            stalled += 100;
        }
    }
    return 0;
}

void APIENTRY tocom(ULONG)
{
    for (;;) {
        ULONG got = 0;
        APIRET rc = DosRead(hPipe, outbuffer, RELAYBUF, &got);
        if (rc != 0 || got == 0) {
            // the DOS side has closed its end: all it wrote is out
            outputended = 1;
            DosSleep(300);
            continue;
        }
        outputbusy = 1;
        if (countinactive != 0) {
            countinactive = 0;
            printf("active again\n");
            fflush(stdout);
            writetolog(LEAD_EVENT, " Door-Output -> inactivity-timer reset");
        }
        writecaller(outbuffer, got);
        sentstat += (int32_t)got;
        outputbusy = 0;
    }
}

// Asks the caller whether to end the door after the abort key came twice.
// Returns 1 when the caller answered y.
static int abortdialogue(void)
{
    toport("\x1b[0m\r*******************************************************\r\n");
    toport("Press 'y' to abort Door Session any other key continues\r\n");
    toport("*******************************************************\r\n");
    unsigned char answer;
    for (;;) {
        ULONG got = 0;
        APIRET rc = readcaller(&answer, 1, &got);
        if (stopit)
            return 0; // the run ends anyway; nobody waits for an answer
        if (rc != 0) {
            DosSleep(100); // a dead line answers at once: do not spin on it
            continue;
        }
        if (got == 1 && answer != abortkey)
            break;
    }
    if (answer == 'y' || answer == 'Y') {
        toport("Aborting Session\r\n");
        writetolog("* Abort key pressed -> Aborting");
        stopit = 1;
        return 1;
    }
    toport("Continueing Session\r\n");
    return 0;
}

// One pass of reading the port behind the pending bytes; returns the new
// pending count.
static ULONG readport(ULONG pending)
{
    // With an abort key one byte stays free, so the byte that may follow an
    // abort key at the end of a read always has its place.
    ULONG room = RELAYBUF - pending;
    if (abortkey != 0 && room > 0)
        room--;
    if (room == 0) {
        DosSleep(100); // full: wait for the batch to go out
        return pending;
    }
    unsigned char *pass = inbuffer + pending;
    ULONG got = 0;
    APIRET rc = readcaller(pass, room, &got);
    int failed = rc != 0;
    if (!failed && abortkey != 0 && got > 0) {
        unsigned char *key = (unsigned char *)memchr(pass, abortkey, got);
        if (key) {
            if (key == pass + got - 1) {
                ULONG more = 0;
                if (readcaller(pass + got, 1, &more) != 0)
                    failed = 1;
                else
                    got += more;
            }
            if (!failed && key + 1 < pass + got && key[1] == abortkey) {
                if (abortdialogue())
                    return 0; // aborted: the pass and the pending bytes are dropped
            }
        }
    }
    if (failed) {
        DosSleep(100); // a line that has gone fails at once: do not spin on it
        return pending;
    }
    return pending + got;
}

// One poll of the local keyboard; returns the new pending count.
static ULONG readkeyboard(ULONG pending)
{
    // Keys stay in the keyboard buffer while there is no room for an
    // extended key, so none is lost while input is held.
    if (RELAYBUF - pending < 2) {
        DosSleep(100);
        return pending;
    }
    memset(&keyinfo, 0, sizeof keyinfo);
    if (KbdCharIn(&keyinfo, IO_NOWAIT, 0) == 0 && (keyinfo.fbStatus & 0xC0)) {
        if (keyinfo.fbStatus & 0x02) {
            inbuffer[pending++] = 0;
            inbuffer[pending++] = keyinfo.chScan;
        } else {
            inbuffer[pending++] = keyinfo.chChar;
        }
    } else {
        DosSleep(100);
    }
    return pending;
}

void APIENTRY fromcom(ULONG)
{
    ULONG pending = 0;
    for (;;) {
        while (haltinput) {
            inputwaits = 1;
            DosSleep(500);
        }
        inputwaits = 0;
        if (comhandle != 0)
            pending = readport(pending);
        else
            pending = readkeyboard(pending);
        if (pending == 0)
            continue;
        if (flagdata[0] && !sendback)
            continue;
        ULONG written;
        DosWrite(hPipe, inbuffer, pending, &written);
        receivedstat += (int32_t)pending;
        pending = 0;
        if (flagdata[0])
            flaginput();
        sendback = 0;
    }
}
