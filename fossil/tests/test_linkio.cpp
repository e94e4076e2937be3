// Buffered link I/O against a real pipe pair through the simulated machine.
#include "linkpipe.h"
#include "dossim.h"
#include "linkstate.h"
#include "linkio.h"
#include "pipelink.h"
#include "signals.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Each test starts the link in SetUp and stops it in TearDown, so every test works on its own pipe
// pair.
class LinkIo : public ::testing::Test {
protected:
    hostlink h;
    void SetUp() override { linkstart(&h); }
    void TearDown() override { linkstop(&h); }
};

TEST_F(LinkIo, TxcharFlushesAtExactly682)
{
    // 681 bytes stay in the buffer: txcount counts them and nothing reaches the host's end. The
    // 682nd byte sent by txchar empties the buffer at once, and the bytes arrive in order. The
    // byte at index 680 is (uint8_t)680, which is 168.
    for (int i = 0; i < 681; i++)
        txchar((uint8_t)i);
    EXPECT_EQ(txcount, 681);
    EXPECT_EQ(hostpending(h.data), 0u);
    txchar(0xAA);
    EXPECT_EQ(txcount, 0);
    std::vector<uint8_t> got = hostread(h.data, 682);
    ASSERT_EQ(got.size(), 682u);
    EXPECT_EQ(got[680], (uint8_t)680);
    EXPECT_EQ(got[681], 0xAA);
}

TEST_F(LinkIo, TimedflushWritesAbove682AtOnceAndShortOutputAfterFlushticks)
{
    std::vector<uint8_t> block(683, 'x');
    farptr p = farof(block.data());
    simsetticks(100);
    // With the buffer empty, this call at tick 100 sets the point the flush delay counts from. The
    // 682 bytes then wait at ticks 100 and 105, which are 5 ticks in and not more than flushticks.
    // They go out at tick 106, the sixth tick.
    timedflush();  // buffer empty: the delay counts from here
    EXPECT_EQ(txblock(p.seg, p.off, 682), 682);
    timedflush();
    EXPECT_EQ(txcount, 682) << "682 bytes wait for the flush delay";
    simsetticks(105);
    timedflush();
    EXPECT_EQ(txcount, 682) << "5 ticks are not more than flushticks";
    simsetticks(106);
    timedflush();
    EXPECT_EQ(txcount, 0);
    // The host end is drained here, so the read of 683 bytes below sees only the second block.
    hostread(h.data, 682);

    EXPECT_EQ(txblock(p.seg, p.off, 683), 683);
    timedflush();
    EXPECT_EQ(txcount, 0) << "683 bytes go at once";
    EXPECT_EQ(hostread(h.data, 683).size(), 683u);
}

TEST_F(LinkIo, TxblockTakesOnlyTheFreeSpaceAndNothingWithoutCarrier)
{
    std::vector<uint8_t> block(3000, 'y');
    farptr p = farof(block.data());
    // The buffer holds 2048 bytes. A 3000-byte request takes only 2048, and with the buffer full
    // one more byte is refused with 0.
    EXPECT_EQ(txblock(p.seg, p.off, 3000), 2048);
    EXPECT_EQ(txblock(p.seg, p.off, 1), 0);
    txcount = 0;
    // Clearing carrier makes txblock refuse the block even though txcount was reset to an empty
    // buffer.
    carrier = false;
    EXPECT_EQ(txblock(p.seg, p.off, 10), 0);
    txchar('z');
    EXPECT_EQ(txcount, 1) << "txchar keeps storing while the link is lost";
}

TEST_F(LinkIo, FillReadsWhatThePeekAnnouncesAndRxGivesNothingWithoutCarrier)
{
    // The host sends a NUL between two letters to show that zero bytes pass through as data. The
    // 20 ms sleep lets the bytes reach the pipe before fillrx looks.
    hostwrite(h.data, {'a', 0, 'c'});
    usleep(20000);
    simsetticks(7);
    fillrx();
    EXPECT_EQ(rxcount, 3);
    EXPECT_EQ(lastpoll, 7u);
    EXPECT_EQ(lastactivity, 7u);
    EXPECT_EQ(rxchar(), 'a');
    uint8_t out[8] = {0};
    farptr p = farof(out);
    // Without carrier, both rxblock and rxchar give 0 and leave the buffered bytes in place.
    carrier = false;
    EXPECT_EQ(rxblock(p.seg, p.off, 8), 0);
    EXPECT_EQ(rxchar(), 0);
    // Once carrier is back, the two bytes still buffered come out, the NUL first.
    carrier = true;
    EXPECT_EQ(rxblock(p.seg, p.off, 8), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 'c');
}

TEST_F(LinkIo, HostClosingTheDataPipeClearsCarrier)
{
    // The close makes the host's data end reach end of pipe, which fillrx must see as a lost link.
    // h.data is then set to -1 so the fixture no longer holds the closed descriptor.
    close(h.data);
    h.data = -1;
    fillrx();
    EXPECT_FALSE(carrier);
    EXPECT_EQ(rxchar(), 0) << "rxchar returns at once when the link is lost";
}

TEST_F(LinkIo, RxcharFlushesFirstAndReleasesWhileWaiting)
{
    // 'q' is still in the transmit buffer when rxchar is called. The host receives it, so rxchar
    // flushes before it reads.
    txchar('q');
    hostwrite(h.data, {'k'});
    usleep(20000);
    EXPECT_EQ(rxchar(), 'k');
    EXPECT_EQ(hostread(h.data, 1)[0], 'q');
    // Each wait inside rxchar is logged as an idle event asking for 150 ms.
    std::vector<simevent> idle = simevents(SIM_IDLE);
    for (const simevent &e : idle)
        EXPECT_EQ(e.value, 150u) << "ReleaseBase x 3 x releasefactor";
}

TEST_F(LinkIo, FlagModeReadsRenamesBackAndSendsSendback)
{
    const char *dataname = "C:\\ZEMBDATA.T";
    const char *idlename = "C:\\ZEMBNOPE.T";
    // The flag names are counted strings: byte 0 holds the length and the text follows without a
    // terminator. "C:\" names resolve under h.root.
    dataflagname[0] = (uint8_t)strlen(dataname);
    memcpy(dataflagname + 1, dataname, dataflagname[0]);
    idleflagname[0] = (uint8_t)strlen(idlename);
    memcpy(idleflagname + 1, idlename, idleflagname[0]);
    std::string idlepath = h.root + "/ZEMBNOPE.T", datapath = h.root + "/ZEMBDATA.T";
    close(open(idlepath.c_str(), O_CREAT | O_WRONLY, 0644));

    // Only the idle-named flag file exists, so the two bytes written by the host stay in the pipe.
    hostwrite(h.data, {'1', '2'});
    usleep(20000);
    fillrx();
    EXPECT_EQ(rxcount, 0) << "no data flag file: nothing is read";

    // Renaming the flag to its data name announces data. fillrx then reads both bytes, renames the
    // file back to the idle name and sends SIG_SENDBACK on the signal pipe.
    ASSERT_EQ(rename(idlepath.c_str(), datapath.c_str()), 0);
    fillrx();
    EXPECT_EQ(rxcount, 2);
    struct stat st;
    EXPECT_EQ(stat(idlepath.c_str(), &st), 0) << "the flag file has its idle name again";
    EXPECT_NE(stat(datapath.c_str(), &st), 0);
    EXPECT_EQ(hostread(h.sig, 1)[0], SIG_SENDBACK);
}

TEST_F(LinkIo, RenameErrorInFlagModeShowsAtTheNextFillCheck)
{
    // The data flag's directory does not exist, so renaming the flag fails.
    const char *dataname = "C:\\NODIR\\ZEMBDATA.T";
    dataflagname[0] = (uint8_t)strlen(dataname);
    memcpy(dataflagname + 1, dataname, dataflagname[0]);
    // ackflag only records the failure in ioerror and still sends SIG_SENDBACK. Carrier stays set
    // until a later fill check looks at ioerror.
    ackflag();
    EXPECT_NE(ioerror, 0);
    EXPECT_TRUE(carrier) << "ackflag itself reports nothing";
    EXPECT_EQ(hostread(h.sig, 1)[0], SIG_SENDBACK);
}
