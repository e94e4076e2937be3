// The FOSSIL function set, the private function FFh and tickwatch.
#include "linkpipe.h"
#include "dossim.h"
#include "linkstate.h"
#include "linkio.h"
#include "fossil.h"
#include "pacing.h"
#include "markers.h"
#include "signals.h"
#include "sdaswap.h"

#include <gtest/gtest.h>
#include <unistd.h>

// Sets inhandler around the call as for a call served by an entry, and fills the high word of AX
// with DEADh to check that it stays unchanged.
static linkframe call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                      uint16_t es = 0, uint16_t di = 0)
{
    linkframe f = {};
    f.ax = ax;
    f.bx = bx;
    f.cx = cx;
    f.dx = dx;
    f.es = es;
    f.di = di;
    f.axhigh = 0xDEAD;
    inhandler = 1;
    fossilint(&f);
    inhandler = 0;
    EXPECT_EQ(f.axhigh, 0xDEAD) << "high words are never touched";
    return f;
}

class Fossil : public ::testing::Test {
protected:
    hostlink h;
    void SetUp() override
    {
        linkstart(&h);
        setupsda();
        simsetticks(1000);
        lastpoll = lastactivity = txsince = lastrelease = 1000;
    }
    void TearDown() override { linkstop(&h); }
};

TEST_F(Fossil, InitAndTimerParameters)
{
    // Function 04h ignores DX and returns 1954h and 051Bh.
    linkframe f = call(0x0400, 0, 0, 0x1234);
    EXPECT_EQ(f.ax, 0x1954);
    EXPECT_EQ(f.bx, 0x051B);
    f = call(0x0700);
    EXPECT_EQ(f.ax, 0x1208);
    EXPECT_EQ(f.dx, 55);
}

TEST_F(Fossil, StatusWord)
{
    // Carrier, empty buffers: 4000h|2000h|0080h|0008h.
    EXPECT_EQ(call(0x0300).ax, 0x6088);
    rxbuf[0] = 'x';
    rxcount = 1;
    EXPECT_EQ(call(0x0300).ax, 0x6188);
    rxcount = 0;
    carrier = false;
    EXPECT_EQ(call(0x0300).ax, 0x6008);
    carrier = true;
    txcount = 2048;
    // fossilstatus is called directly, so fossilint's trailing flush cannot change txcount first;
    // a full txbuf clears both 2000h and 4000h.
    EXPECT_EQ(fossilstatus(), 0x0088);
}

TEST_F(Fossil, UnknownFunctionsLeaveEveryRegisterAlone)
{
    // These functions fall into the default case.
    for (uint16_t ah : {0x1C, 0x50, 0xFE}) {
        linkframe f = call((uint16_t)(ah << 8 | 0x12), 0x1111, 0x2222, 0x3333, 0x4444, 0x5555);
        EXPECT_EQ(f.ax, ah << 8 | 0x12);
        EXPECT_EQ(f.bx, 0x1111);
        EXPECT_EQ(f.cx, 0x2222);
        EXPECT_EQ(f.dx, 0x3333);
        EXPECT_EQ(f.es, 0x4444);
        EXPECT_EQ(f.di, 0x5555);
    }
    // FFh with a BX that is neither marker is ignored.
    linkframe f = call(0xFF01, 0x9999);
    EXPECT_EQ(f.ax, 0xFF01);
    EXPECT_EQ(f.bx, 0x9999);
}

TEST_F(Fossil, TransmitNoWaitSaysOneEvenWhenTheByteIsDropped)
{
    txcount = 2048;
    // A full txbuf with the disk busy cannot be flushed, so the byte is dropped yet AX is still 1.
    diskbusy = 1;  // the full buffer cannot be written now
    linkframe f = call(0x0B41);
    diskbusy = 0;
    EXPECT_EQ(f.ax, 1);
    EXPECT_EQ(txcount, 2048);
}

TEST_F(Fossil, DriverInfoCopiesAtMost19Bytes)
{
    uint8_t *mem = simmemory() + simlinear(0x2000, 0);
    // The target is filled with EEh to show any write past the count.
    memset(mem, 0xEE, 64);
    rxcount = 3;
    rxbuf[0] = rxbuf[1] = rxbuf[2] = 'r';
    txcount = 0;
    EXPECT_EQ(call(0x1B00, 0, 10, 0, 0x2000, 0).ax, 10);
    EXPECT_EQ(mem[10], 0xEE);
    EXPECT_EQ(call(0x1B00, 0, 0, 0, 0x2000, 0).ax, 0);
    EXPECT_EQ(call(0x1B00, 0, 100, 0, 0x2000, 0).ax, 19);
    EXPECT_EQ(mem[19], 0xEE);
    EXPECT_EQ(mem[0] | mem[1] << 8, 19);
    EXPECT_EQ(mem[2], 5);
    EXPECT_EQ(mem[8] | mem[9] << 8, 2048);
    // 2048 - 3 buffered bytes = 2045 free.
    EXPECT_EQ(mem[10] | mem[11] << 8, 2045);
    EXPECT_EQ(mem[14] | mem[15] << 8, 2048);
    EXPECT_EQ(mem[16], 80);
    EXPECT_EQ(mem[17], 25);
    // The identification text is a NUL-terminated text where the pointer says.
    uint16_t off = mem[4] | mem[5] << 8, seg = mem[6] | mem[7] << 8;
    EXPECT_EQ(peekb(seg, off), 'Z');
}

TEST_F(Fossil, WriteBlockTakesTheFreeSpaceButCountsTheRequest)
{
    txcount = 2038;
    windowchars = 0;
    // Only 10 bytes fit after 2038, but windowchars counts all 100 requested.
    EXPECT_EQ(call(0x1900, 0, 100, 0, 0x2000, 0).ax, 10);
    EXPECT_EQ(windowchars, 100);
    carrier = false;
    txcount = 0;
    EXPECT_EQ(call(0x1900, 0, 5, 0, 0x2000, 0).ax, 0);
}

TEST_F(Fossil, ReadBlockAndReadAhead)
{
    hostwrite(h.data, {'h', 'i', '!'});
    usleep(20000);
    // The sleep lets the bytes reach the socket, and three ticks pass pollticks (2 by default) so
    // the poll reads them.
    simaddticks(3);
    EXPECT_EQ(call(0x0C00).ax, 'h');
    // The peek did not consume 'h'.
    EXPECT_EQ(rxcount, 3);
    uint8_t *mem = simmemory() + simlinear(0x2000, 0);
    EXPECT_EQ(call(0x1800, 0, 2, 0, 0x2000, 0).ax, 2);
    EXPECT_EQ(mem[1], 'i');
    EXPECT_EQ(call(0x0200).ax, '!');
    EXPECT_EQ(call(0x0C00).ax, 0xFFFF);
    carrier = false;
    // Without carrier and with nothing buffered, function 02h returns 0.
    EXPECT_EQ(call(0x0200).ax, 0);
}

TEST_F(Fossil, KeyboardReadAheadHoldsOneKey)
{
    EXPECT_EQ(call(0x0D00).ax, 0xFFFF);
    simpushkey(0x1E61);  // 'a'
    EXPECT_EQ(call(0x0D00).ax, 0x0061);
    EXPECT_EQ(call(0x0D00).ax, 0x0061) << "the key stays held";
    EXPECT_EQ(call(0x0E00).ax, 0x0061);
    simpushkey(0x3B00);  // F1
    EXPECT_EQ(call(0x0E00).ax, 0x3B00) << "extended key: AL = 0, scan code in AH";
}

TEST_F(Fossil, ExecRequestSendsTheStringsAndReturnsTheReplyWithTheAcknowledgement)
{
    uint8_t *mem = simmemory() + simlinear(0x2000, 0);
    // Both strings are length-prefixed, at ES:DI and DS:SI.
    const uint8_t prog[] = {3, 'r', 'u', 'n'};
    const uint8_t parm[] = {2, '%', 'P'};
    memcpy(mem, prog, sizeof prog);
    memcpy(mem + 0x100, parm, sizeof parm);
    // The reply is already waiting, so requestexec finds it without waiting for the host.
    hostwrite(h.sig, {7});  // the host's reply, already waiting
    // Starting at 5 shows that the request restarts the count at 180.
    inactivitycount = 5;
    linkframe f = {};
    f.ax = 0xFF01;
    f.bx = requestmarker;
    f.es = 0x2000;
    f.di = 0;
    f.ds = 0x2000;
    f.si = 0x100;
    inhandler = 1;
    fossilint(&f);
    inhandler = 0;
    EXPECT_EQ(f.ax, 7);
    EXPECT_EQ(f.bx, acknowledgemarker);
    EXPECT_EQ(inactivitycount, 180);
    std::vector<uint8_t> sent = hostread(h.sig, 8);
    // The signal pipe gets SIG_EXEC and then both strings with their length bytes.
    EXPECT_EQ(sent, (std::vector<uint8_t>{SIG_EXEC, 3, 'r', 'u', 'n', 2, '%', 'P'}));

    f.ax = 0xFF02;
    f.bx = requestmarker;
    inhandler = 1;
    fossilint(&f);
    inhandler = 0;
    EXPECT_EQ(f.bx, requestmarker) << "other sub-functions are not acknowledged";
}

TEST_F(Fossil, ExecRequestWhileDosIsBusySendsNothing)
{
    uint8_t *mem = simmemory() + simlinear(0x2000, 0);
    mem[0] = 0;
    // With the disk busy the request cannot use DOS: it replies 255, still acknowledges, and
    // writes nothing to the pipe.
    diskbusy = 1;
    linkframe f = {};
    f.ax = 0xFF01;
    f.bx = requestmarker;
    f.es = f.ds = 0x2000;
    inhandler = 1;
    fossilint(&f);
    inhandler = 0;
    diskbusy = 0;
    EXPECT_EQ(f.ax, 255);
    EXPECT_EQ(f.bx, acknowledgemarker);
    usleep(20000);
    EXPECT_EQ(hostpending(h.sig), 0u);
}

static std::vector<dosregs> int14calls;
static int int19calls;
// INT 14h is passed into fossilint as a chained call would be, and INT 19h is only counted so the
// simulated machine keeps running.
static bool recordints(uint8_t n, dosregs *r)
{
    if (n == 0x14) {
        int14calls.push_back(*r);
        linkframe f = {};
        f.ax = r->ax;
        f.bx = r->bx;
        inhandler = 1;
        fossilint(&f);
        inhandler = 0;
        return true;
    }
    if (n == 0x19) {
        int19calls++;
        return true;
    }
    return false;
}

TEST_F(Fossil, SilentDoorIsReportedEvery180Ticks)
{
    int14calls.clear();
    simsetinthook(recordints);
    // The 180th tick reports; 179 do not.
    for (int t = 0; t < 179; t++)
        tickwatch();
    EXPECT_TRUE(int14calls.empty());
    tickwatch();
    ASSERT_EQ(int14calls.size(), 1u);
    EXPECT_EQ(int14calls[0].ax, 0xFF00);
    EXPECT_EQ(int14calls[0].bx, inactivitymarker);
    EXPECT_EQ(hostread(h.sig, 1)[0], SIG_INACTIVE);
    for (int t = 0; t < 100; t++)
        tickwatch();
    // This call restarts the count after 100 ticks, so the next report needs 180 more ticks.
    call(0x0300);  // any call restarts the 180 ticks
    for (int t = 0; t < 179; t++)
        tickwatch();
    EXPECT_EQ(int14calls.size(), 1u);
    tickwatch();
    EXPECT_EQ(int14calls.size(), 2u);
    simsetinthook(nullptr);
}

TEST_F(Fossil, LostLinkEndsTheMachineAfter540Ticks)
{
    int19calls = 0;
    simsetinthook(recordints);
    // Ticks with carrier do not count towards the loss.
    for (int t = 0; t < 100; t++)
        tickwatch();
    carrier = false;
    for (int t = 0; t < 539; t++)
        tickwatch();
    EXPECT_EQ(int19calls, 0);
    tickwatch();
    EXPECT_EQ(int19calls, 1);
    simsetinthook(nullptr);
}
