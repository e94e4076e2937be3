// Unit tests of the simulated machine: the places where a mistake would
// make the DOS-side code's own tests pass or fail for the wrong reason.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "dossim.h"

namespace {

// A private pipe directory with one listening socket, as the host makes it.
struct hostpipe {
    std::string dir;
    int listener = -1;
    int conn = -1;

    // Creates a fresh directory, sets ZEMB_PIPEDIR to it and listens on a Unix socket named after
    // the pipe. The first test's error 2, with only OTHER listening, shows that the names must
    // match.
    explicit hostpipe(const char *name)
    {
        char tmpl[] = "/tmp/simpipeXXXXXX";
        dir = mkdtemp(tmpl);
        setenv("ZEMB_PIPEDIR", dir.c_str(), 1);
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s/%s", dir.c_str(), name);
        EXPECT_EQ(0, bind(listener, (struct sockaddr *)&a, sizeof a));
        EXPECT_EQ(0, listen(listener, 1));
    }
    // Blocks until a client connects, so it must follow doscreate.
    void acceptone() { conn = accept(listener, nullptr, nullptr); }
    // Removes the directory and unsets the variable, so the next hostpipe starts without old
    // sockets.
    ~hostpipe()
    {
        if (conn >= 0)
            close(conn);
        close(listener);
        system(("rm -rf " + dir).c_str());
        unsetenv("ZEMB_PIPEDIR");
    }
};

struct tempdir {
    std::string path;
    tempdir()
    {
        char tmpl[] = "/tmp/simrootXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~tempdir() { system(("rm -rf " + path).c_str()); }
};

class SimMachine : public ::testing::Test {
protected:
    // A reset before each test keeps the log, keyboard ring, ticks and hooks from leaking between
    // tests.
    void SetUp() override { simreset(); }
};

TEST_F(SimMachine, PipeOpenReadWriteAndPeekStates)
{
    uint16_t h;
    {
        // The inner scope destroys this pipe before the real one is made.
        hostpipe none("OTHER");
        EXPECT_EQ(2, doscreate("\\PIPE\\ZEMBOUT.01", 0, &h)) << "nobody listens: error 2";
    }
    hostpipe host("ZEMBOUT.01");
    // Opened in a different case from the listening name.
    ASSERT_EQ(0, doscreate("\\pipe\\zembout.01", 0, &h));   // names are upper-cased
    host.acceptone();

    uint8_t buf[4];
    uint16_t count, state;
    ASSERT_EQ(0, dospeekpipe(h, buf, 2, &count, &state));
    EXPECT_EQ(0, count);
    EXPECT_EQ(NP_STATE_CONNECTED, state);

    // Three bytes are sent while the peek asks for only two.
    ASSERT_EQ(3, send(host.conn, "xyz", 3, 0));
    ASSERT_EQ(0, dospeekpipe(h, buf, 2, &count, &state));
    EXPECT_EQ(2, count) << "the peek looks at no more than asked";
    EXPECT_EQ(0, memcmp(buf, "xy", 2));
    EXPECT_EQ(NP_STATE_CONNECTED, state);

    uint16_t got;
    ASSERT_EQ(0, dosread(h, buf, sizeof buf, &got));
    EXPECT_EQ(3, got) << "the peek took nothing";

    uint16_t put;
    ASSERT_EQ(0, doswrite(h, "ok", 2, &put));
    EXPECT_EQ(2, put);
    char back[2];
    ASSERT_EQ(2, recv(host.conn, back, 2, MSG_WAITALL));

    close(host.conn);
    // Marks the socket closed so the destructor does not close it again.
    host.conn = -1;
    ASSERT_EQ(0, dospeekpipe(h, buf, 2, &count, &state));
    EXPECT_EQ(NP_STATE_CLOSING, state) << "the host closed its end";
    EXPECT_EQ(109, dosread(h, buf, sizeof buf, &got));
    EXPECT_EQ(109, doswrite(h, "x", 1, &put)) << "a write after the close is a broken pipe";
    EXPECT_EQ(0, dosclose(h));
    EXPECT_EQ(6, dosclose(h)) << "a closed handle is invalid";
}

TEST_F(SimMachine, FindFirstSeesRenamedFlagFile)
{
    tempdir root;
    simsetroot(root.path.c_str());
    mkdir((root.path + "/FLAGS").c_str(), 0755);
    FILE *f = fopen((root.path + "/FLAGS/ZEMBDATA.01").c_str(), "w");
    fclose(f);
    uint8_t dta[DTA_LEN];
    dossetdta(dta);
    EXPECT_EQ(0, dosfindfirst("C:\\FLAGS\\ZEMBDATA.01", 0x3F));
    EXPECT_STREQ("ZEMBDATA.01", (const char *)dta + DTA_NAME);
    // the DOS side gives the flag its idle name; the host renames it back
    ASSERT_EQ(0, dosrename("c:\\flags\\zembdata.01", "C:\\FLAGS\\ZEMBIDLE.01"));
    // After the rename the old name finds no file (12h); a missing directory gives 3 instead.
    EXPECT_EQ(0x12, dosfindfirst("C:\\FLAGS\\ZEMBDATA.01", 0x3F));
    EXPECT_EQ(0, dosfindfirst("C:\\FLAGS\\ZEMB*.*", 0x3F));
    EXPECT_STREQ("ZEMBIDLE.01", (const char *)dta + DTA_NAME);
    ASSERT_EQ(0, rename((root.path + "/FLAGS/ZEMBIDLE.01").c_str(),
                        (root.path + "/FLAGS/ZEMBDATA.01").c_str()));
    EXPECT_EQ(0, dosfindfirst("C:\\FLAGS\\ZEMBDATA.01", 0x3F));
    EXPECT_EQ(3, dosfindfirst("C:\\NODIR\\X.*", 0x3F));
    EXPECT_NE(0, dosrename("C:\\FLAGS\\MISSING", "C:\\FLAGS\\OTHER"));
}

TEST_F(SimMachine, TickCountWrapsAndIdleMovesTime)
{
    // FFFFFFFEh + 5 wraps to 3, and the unsigned difference still comes out as 5.
    simsetticks(0xFFFFFFFE);
    uint32_t stamp = ticks();
    simaddticks(5);
    EXPECT_EQ(3u, ticks());
    EXPECT_EQ(5u, tickssince(stamp)) << "the 32-bit difference crosses the wrap";
    // the midnight reset reads as a long gap
    simsetticks(0x1800AF);
    stamp = ticks();
    simsetticks(2);
    EXPECT_GT(tickssince(stamp), 1000000u);

    simsetticks(0);
    idlerequest(2000);
    EXPECT_EQ(0u, ticks()) << "idle requests move no time unless asked";
    simsetidleticks(true);
    idlerequest(2000);
    // 2000 ms * 182 / 10000 = 36.4, so 36 ticks and 0.4 carried over. Ten 55 ms requests add 10.01
    // more, so 46. There are 12 idle events: two of 2000 ms plus ten of 55 ms.
    EXPECT_EQ(36u, ticks());
    for (int i = 0; i < 10; i++)
        idlerequest(55);                   // about one tick each, carried over
    EXPECT_EQ(46u, ticks());
    EXPECT_EQ(12u, simevents(SIM_IDLE).size());
    EXPECT_EQ(2000u, simevents(SIM_IDLE)[0].value);
}

TEST_F(SimMachine, VectorWritesAreLoggedWithInterruptState)
{
    farptr v = {0x1234, 0xABCD};
    disableints();
    setvect(0x08, v);
    enableints();
    auto w = simevents(SIM_VECTORWRITE);
    // Two events show that setvect stores the offset word, then the segment word; both happen with
    // interrupts disabled.
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ(8, w[0].n);
    EXPECT_EQ(0, w[0].word) << "offset first";
    EXPECT_EQ(1, w[1].word);
    EXPECT_EQ(0xABCD1234u, w[1].value);
    EXPECT_FALSE(w[1].intsenabled);
    EXPECT_EQ(0x1234, getvect(8).off);
    EXPECT_EQ(0xABCD, getvect(8).seg);
}

TEST_F(SimMachine, KeyboardBufferAndCursorServices)
{
    ASSERT_TRUE(simpushkey(0x1E61));   // 'a'
    ASSERT_TRUE(simpushkey(0x4800));   // cursor up
    dosregs r = newregs();
    r.ax = 0x0100;
    intcall(0x16, &r);
    EXPECT_FALSE(r.flags & FLAG_ZERO);
    EXPECT_EQ(0x1E61, r.ax);
    r.ax = 0x0000;
    intcall(0x16, &r);
    EXPECT_EQ(0x1E61, r.ax);
    r.ax = 0x1000;
    intcall(0x16, &r);
    EXPECT_EQ(0x4800, r.ax);
    r.ax = 0x0100;
    intcall(0x16, &r);
    EXPECT_TRUE(r.flags & FLAG_ZERO);
    // the buffer holds 15 keys: the 16th does not fit
    int n = 0;
    while (simpushkey(0x2064))
        n++;
    EXPECT_EQ(15, n);

    r.ax = 0x0200;
    // DH = 18h = 24 and DL = 47h = 71.
    r.dx = 0x1847;                      // row 24, column 71
    intcall(0x10, &r);
    EXPECT_EQ(71, peekb(BIOSSEG, BDA_CURSOR));
    EXPECT_EQ(24, peekb(BIOSSEG, BDA_CURSOR + 1));
    // Fresh registers make DX start at 0, so the check proves that AH=03h set it.
    r = newregs();
    r.ax = 0x0300;
    intcall(0x10, &r);
    EXPECT_EQ(0x1847, r.dx);
}

// Handles only INT 14h; returning false for other numbers lets the built-in services run.
bool carryhook(uint8_t n, dosregs *r)
{
    if (n != 0x14)
        return false;
    r->ax = (uint16_t)(r->ax + 1);
    r->flags |= FLAG_CARRY;
    return true;
}

TEST_F(SimMachine, InterruptHookAndFarAccessToOwnData)
{
    simsetinthook(carryhook);
    dosregs r = newregs();
    r.ax = 0x1954;
    EXPECT_TRUE(intcall(0x14, &r));
    EXPECT_EQ(0x1955, r.ax);
    EXPECT_EQ(1u, simevents(SIM_INT).size());

    // a far address of our own data reaches the native object
    char text[8] = "abc";
    farptr f = farof(text);
    EXPECT_EQ('b', peekb(f.seg, (uint16_t)(f.off + 1)));
    pokeb(f.seg, f.off, 'X');
    EXPECT_EQ('X', text[0]);
    // Copies three bytes to video segment offset 0; the third lands at linear B8002h.
    farcopy(VIDEOSEG, 0, f.seg, f.off, 3);
    EXPECT_EQ('c', simmemory()[0xB8002]);
}

TEST_F(SimMachine, ArgumentsEnvironmentAndExit)
{
    // The tail mixes spaces, a tab, a control byte and bytes above 7Fh to test word splitting.
    simsetcmdtail("  -FAST  01\tdoor.bat\x01\xe9t\xe9");
    const char *argv[3];
    // Asking for three words returns three, even though the tail holds four.
    ASSERT_EQ(3, getargs(argv, 3));
    EXPECT_STREQ("-FAST", argv[0]);
    EXPECT_STREQ("01", argv[1]);
    EXPECT_STREQ("door.bat", argv[2]) << "a control character separates words";
    ASSERT_EQ(4, getargs(argv, 4));
    EXPECT_STREQ("\xe9t\xe9", argv[3]) << "characters above 7Fh belong to words";

    simsetenv({"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"});
    char v[8];
    EXPECT_TRUE(envlookup("comspec", v, sizeof v));
    // An 8-byte buffer keeps seven characters plus the NUL.
    EXPECT_STREQ("Z:\\COMM", v) << "cut to the buffer";
    // A prefix of a variable name does not match.
    EXPECT_FALSE(envlookup("COMSPE", v, sizeof v));

    char buf[8];
    // Returns the full length, 10, while storing only what fits.
    EXPECT_EQ(10, sformat(buf, sizeof buf, "%s", "0123456789"));
    EXPECT_STREQ("0123456", buf);

    // dosexit ends the program by throwing simexit with the code instead of returning.
    try {
        dosexit(3);
        FAIL() << "dosexit returned";
    } catch (simexit &e) {
        EXPECT_EQ(3, e.code);
    }
}

}  // namespace
