// Part of the DOS link runtime: buffered link I/O.
#include "linkio.h"
#include "linkstate.h"
#include "pipelink.h"
#include "sdaswap.h"
#include "hooks.h"
#include "dosmachine.h"

uint8_t txbuf[linkbufsize];
int16_t txcount;
uint8_t rxbuf[linkbufsize];
int16_t rxcount;
uint32_t txsince;
uint32_t lastpoll;
uint32_t lastactivity;

void txchar(uint8_t b)
{
    if (txcount < linkbufsize)
        txbuf[txcount++] = b;
    // Output is written only once txflushat bytes have gathered (txflushat comes from
    // linkconfig.h), so single characters do not each cost a pipe write.
    if (txcount >= txflushat)
        flushtx();
}

uint16_t txblock(uint16_t seg, uint16_t off, uint16_t n)
{
    if (!carrier)
        return 0;
    // The block is cut to the free room: with linkbufsize 1024 and txcount 1000, n = 50 becomes
    // 24.
    if ((uint32_t)txcount + n >= (uint32_t)linkbufsize)
        n = linkbufsize - txcount;
    fartonear(txbuf + txcount, seg, off, n);
    txcount += n;
    if (txblockflushes)
        flushtx();
    return n;
}

void txstring(const uint8_t *s)
{
    // s is a counted string: s[0] holds the length and the bytes start at s[1].
    for (uint16_t i = 0; i < s[0]; i++)
        txchar(s[i + 1]);
}

void flushtx()
{
    if (txcount == 0)
        return;
    // enterdos refuses while a disk or network critical section is busy; the bytes then stay in
    // txbuf for a later flush.
    if (!enterdos())
        return;
    uint16_t w = 0;
    uint16_t err = doswrite(datapipe, txbuf, txcount, &w);
    // On a DOS error nothing counts as written, so all of txbuf is kept and the error waits in
    // ioerror.
    if (err) {
        ioerror = err;
        w = 0;
    }
    // A partial write shifts the unsent tail to the front: txcount 100 and w 60 leave 40 bytes.
    if (w != 0 && w != (uint16_t)txcount)
        memmove(txbuf, txbuf + w, txcount - w);
    txcount -= w;
    if (linkstamps)
        lastactivity = ticks();
}

void timedflush()
{
    // txsince restarts while txbuf is empty, so a short buffer's age counts from the last time it
    // was empty.
    if (txcount == 0)
        txsince = ticks();
    else if (txcount > 682)
        flushtx();
    else if (tickssince(txsince) > (uint32_t)(int32_t)flushticks)
        flushtx();
}

uint16_t peekpipe(uint16_t h)
{
    uint8_t scratch[4];
    uint16_t count = 0, state = 0;
    // A failed peek is taken as a lost link.
    if (dospeekpipe(h, scratch, 2, &count, &state) != 0) {
        carrier = false;
        return 0;
    }
    if (state == 1 || state == 4)  // disconnected, closing
        carrier = false;
    return count;
}

bool inputpending()
{
    if (dataflagname[0] != 0) {
        char path[80];
        uint16_t n = dataflagname[0] > 79 ? 79 : dataflagname[0];
        for (uint16_t i = 0; i < n; i++)
            path[i] = (char)dataflagname[i + 1];
        path[n] = 0;
        // In flag mode the data waits when a file with the data flag name exists.
        return dosfindfirst(path, 0x3F) == 0;
    }
    return peekpipe(datapipe) != 0;
}

void fillrx()
{
    if (!enterdos())
        return;
    if (inputpending()) {
        uint16_t g = 0;
        uint16_t err = dosread(datapipe, rxbuf + rxcount, linkbufsize - rxcount, &g);
        if (err) {
            ioerror = err;
            g = 0;
        }
        if (g != 0 && linkstamps)
            lastactivity = ticks();
        // Any pending error, including an older one, drops the link here.
        carrier = takestatus();
        rxcount += g;
        ackflag();
    }
    if (linkstamps)
        lastpoll = ticks();
}

uint16_t rxblock(uint16_t seg, uint16_t off, uint16_t n)
{
    if (txcount > 0)
        flushtx();
    if (rxcount == 0 || !carrier)
        return 0;
    uint16_t m = n < (uint16_t)rxcount ? n : (uint16_t)rxcount;
    neartofar(seg, off, rxbuf, m);
    memmove(rxbuf, rxbuf + m, rxcount - m);
    rxcount -= m;
    return m;
}

uint8_t rxchar()
{
    if (rxcharpaced && txcount > 0)
        flushtx();
    // Blocks until a byte arrives or the link is lost; with the defaults each paced turn releases
    // 50 * 3 * 1 = 150 ms.
    while (rxcount == 0 && carrier) {
        fillrx();
        if (rxcharpaced)
            releaseslice((uint16_t)((uint32_t)ReleaseBase * (int16_t)(3 * releasefactor)));
    }
    if (!carrier)
        return 0;
    uint8_t b = rxbuf[0];
    rxcount--;
    memmove(rxbuf, rxbuf + 1, rxcount);
    return b;
}
