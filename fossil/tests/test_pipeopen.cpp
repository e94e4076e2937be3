// Opening the pipes at start-up: ESC, the 540-tick allowance, and the two
// flag-file names.
#include "linkpipe.h"
#include "dossim.h"
#include "linkstate.h"
#include "pipelink.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

// The data pipe's wait carries an abort message, which enables the ESC check. The signal pipe's
// null abort message leaves ESC unchecked.
static const pipewait datapipewait = {"ZembPort aborted", "Timeout on Pipe \\PIPE\\ZEMBOUT"};
// With a null abort message, a pending ESC key does not end the wait on the signal pipe.
static const pipewait signalwait = {nullptr, "Timeout on Pipe \\PIPE\\ZEMBSIG"};

class PipeOpen : public ::testing::Test {
protected:
    hostlink h;
    void SetUp() override { linkstart(&h, false); }
    void TearDown() override { linkstop(&h); }
};

// openpipe ends the program by throwing simexit, so the exit code is caught here. A result of -1
// means openpipe returned normally.
static int exitcode(const char *name, const pipewait *w)
{
    try {
        openpipe(&datapipe, name, w);
    } catch (const simexit &e) {
        return e.code;
    }
    return -1;
}

TEST_F(PipeOpen, NobodyListeningEndsWithCode3AfterMoreThan540Ticks)
{
    // Without any listener, openpipe keeps retrying until more than 540 ticks have passed. It then
    // prints the timeout text and exits with code 3. Since each wait moves the count by 2 ticks,
    // the end lands between tick 541 and tick 543.
    simsetidleticks(true);  // each 100 ms wait moves the count by 2 ticks
    simsetticks(1000);
    EXPECT_EQ(exitcode("\\PIPE\\ZEMBOUT.NONE", &datapipewait), 3);
    EXPECT_NE(simconsole().find("Timeout on Pipe \\PIPE\\ZEMBOUT"), std::string::npos);
    uint32_t waited = 0;
    for (const simevent &e : simevents(SIM_IDLE))
        waited += e.value;
    EXPECT_GE(ticks() - 1000, 541u);
    EXPECT_LE(ticks() - 1000, 543u);
    EXPECT_GT(waited, 29000u);
}

TEST_F(PipeOpen, OtherKeysAreSwallowedAndEscAborts)
{
    simsetidleticks(true);
    // The first attempt takes 'a' and waits once. The second attempt takes ESC and exits with code
    // 1, so only one idle event is logged.
    simpushkey(0x1E61);  // 'a'
    simpushkey(0x011B);  // ESC
    EXPECT_EQ(exitcode("\\PIPE\\ZEMBOUT.NONE", &datapipewait), 1);
    EXPECT_NE(simconsole().find("ZembPort aborted"), std::string::npos);
    EXPECT_EQ(simevents(SIM_IDLE).size(), 1u) << "one key is looked at per attempt";
}

TEST_F(PipeOpen, NoEscTestOnTheSignalPipe)
{
    simsetidleticks(true);
    simpushkey(0x011B);
    EXPECT_EQ(exitcode("\\PIPE\\ZEMBSIG.NONE", &signalwait), 3);
}

TEST_F(PipeOpen, FlagNamesAreReadWhole)
{
    // The data pipe is created and the host end accepted by hand, so the counted flag names can be
    // sent without a full start-up.
    ASSERT_EQ(doscreate("\\PIPE\\ZEMBOUT.T", 0, &datapipe), 0);
    h.data = accept(h.datalisten, nullptr, nullptr);
    carrier = true;
    std::string a = "C:\\FLAGS\\ZEMBDATA.01", b = "C:\\FLAGS\\ZEMBNOPE.01";
    std::vector<uint8_t> bytes;
    bytes.push_back((uint8_t)a.size());
    bytes.insert(bytes.end(), a.begin(), a.end());
    bytes.push_back((uint8_t)b.size());
    bytes.insert(bytes.end(), b.begin(), b.end());
    hostwrite(h.data, bytes);
    readpstring(dataflagname);
    readpstring(idleflagname);
    EXPECT_EQ(std::string((char *)dataflagname + 1, dataflagname[0]), a);
    EXPECT_EQ(std::string((char *)idleflagname + 1, idleflagname[0]), b);
    EXPECT_TRUE(carrier);

    // The length byte announces 5 characters, but only 2 arrive before the host closes.
    // readpstring clears carrier and stores length 2 with the two bytes.
    hostwrite(h.data, {5, 'a', 'b'});
    close(h.data);
    h.data = -1;
    readpstring(dataflagname);
    EXPECT_FALSE(carrier) << "the host went away in the middle of a name";
    EXPECT_EQ(dataflagname[0], 2) << "what arrived is kept";
}
