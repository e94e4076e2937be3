/*
 * Replaces the link runtime with recorders: text handed to txblock, receive tests, time-slice
 * releases, leavedos calls and exec requests go into file-level state that tests read back through
 * the fakelink.h getters. Received bytes never come from a pipe; tests place them with
 * fakerxwaiting or fakerxbytes, and rxchar takes them from the front. The other helpers write the
 * simulated colour screen and the BIOS cursor bytes that the screen code reads. resetfakes clears
 * the recorded state and restores carrier between tests.
 */
#include "fakelink.h"
#include "doorlink.h"
#include "tick.h"
#include "dosmachine.h"

bool carrier = true;
int16_t rxcount;

static std::string alltext;
static std::vector<std::string> pieces;
static bool tickflag;
static std::vector<uint8_t> rxbytes;
static int tests;
static std::vector<uint16_t> released;
static int leaves;
static bool losecarrier;
static uint16_t execreply;
static std::vector<std::vector<uint16_t>> execs;

void resetfakes()
{
    alltext.clear();
    pieces.clear();
    tickflag = false;
    rxbytes.clear();
    rxcount = 0;
    tests = 0;
    released.clear();
    leaves = 0;
    carrier = true;
    losecarrier = false;
    execs.clear();
}

std::string sent() { return alltext; }
std::vector<std::string> sentpieces() { return pieces; }
void clearsent() { alltext.clear(); pieces.clear(); }
void tickonsend(bool on) { tickflag = on; }
void fakerxwaiting(int16_t n) { rxbytes.assign(n, 'x'); rxcount = n; }
void fakerxbytes(const std::vector<uint8_t> &bytes) { rxbytes = bytes; rxcount = (int16_t)bytes.size(); }
int receivetests() { return tests; }
void losecarrieronreceive(bool on) { losecarrier = on; }
std::vector<uint16_t> releases() { return released; }
int leavedoscalls() { return leaves; }

// The n bytes are copied out of simulated far memory whatever the carrier; with carrier lost
// nothing is recorded and 0 is returned. With tickonsend set, the first non-empty write advances
// tickcount once, as a timer tick arriving in the middle of a pass would.
uint16_t txblock(uint16_t seg, uint16_t off, uint16_t n)
{
    char p[256];
    fartonear(p, seg, off, n);
    if (!carrier)
        return 0;
    if (n) {
        std::string s(p, n);
        alltext += s;
        pieces.push_back(s);
        if (tickflag) {
            tickflag = false;
            tickcount++;
        }
    }
    return n;
}

void fillrx() {}

bool receivetest()
{
    tests++;
    if (losecarrier)
        carrier = false;
    return rxcount > 0;
}

uint8_t rxchar()
{
    if (!carrier || rxbytes.empty())
        return 0;
    uint8_t b = rxbytes.front();
    rxbytes.erase(rxbytes.begin());
    rxcount--;
    return b;
}

void leavedos() { leaves++; }
void releaseslice(uint16_t ms) { released.push_back(ms); }

void fillscreen(uint16_t cell)
{
    for (int r = 0; r < 50; r++)
        for (int c = 0; c < 80; c++)
            setcell(r, c, cell);
}
// Each row is 80 cells of two bytes: row 2, column 3 lies at offset 2*160 + 3*2 = 326.
void setcell(int row, int col, uint16_t cell) { pokew(VIDEOSEG, (uint16_t)(row * 160 + col * 2), cell); }
uint16_t getcell(int row, int col) { return peekw(VIDEOSEG, (uint16_t)(row * 160 + col * 2)); }
void setcursor(uint8_t col, uint8_t row)
{
    pokeb(BIOSSEG, BDA_CURSOR, col);
    pokeb(BIOSSEG, BDA_CURSOR + 1, row);
}
int getcursorrow() { return peekb(BIOSSEG, BDA_CURSOR + 1); }
int getcursorcol() { return peekb(BIOSSEG, BDA_CURSOR); }
void setpagesize(uint16_t bytes) { pokew(BIOSSEG, BDA_PAGESIZE, bytes); }

void fakeexecreply(uint16_t reply) { execreply = reply; }
std::vector<std::vector<uint16_t>> execrequests() { return execs; }

uint16_t requestexec(uint16_t progseg, uint16_t progoff, uint16_t parmseg, uint16_t parmoff)
{
    execs.push_back({progseg, progoff, parmseg, parmoff});
    return execreply;
}
