// Timeslice pacing: the speedy modes, releasepolicy and -DYNAMIC windows.
#include "linkpipe.h"
#include "dossim.h"
#include "linkstate.h"
#include "pacing.h"

#include <gtest/gtest.h>

class Pacing : public ::testing::Test {
protected:
    hostlink h;
    void SetUp() override { linkstart(&h, false); }
    void TearDown() override { linkstop(&h); }
    // Returns the milliseconds of each idle release since the last call, and clears the log so
    // every call sees only new releases.
    std::vector<uint32_t> releases()
    {
        std::vector<uint32_t> ms;
        for (const simevent &e : simevents(SIM_IDLE))
            ms.push_back(e.value);
        simclearlog();
        return ms;
    }
};

TEST_F(Pacing, SpeedyModeTable)
{
    struct row {
        speedymode m;
        int16_t factor, idle, gap;
        int32_t poll;
        int16_t flush;
        bool dynamic;
    } rows[] = {
        {speedydefault, 1, 18, 3, 2, 5, false}, {speedycreep, 9, 18, 1, 6, 5, false},
        {speedyslow, 3, 18, 1, 2, 5, false},    {speedyfast, 1, 36, 6, 1, 1, false},
        {speedydynamic, 1, 18, 3, 2, 5, true},  {speedynone, 0, 18, 3, 1, 1, false},
    };
    // setspeedy is checked for all six settings per mode. speedynone is the only row with
    // releasefactor 0, and speedydynamic differs from the default only in dynamicmode.
    for (const row &r : rows) {
        setspeedy(r.m);
        EXPECT_EQ(releasefactor, r.factor) << r.m;
        EXPECT_EQ(idleticks, r.idle) << r.m;
        EXPECT_EQ(busygap, r.gap) << r.m;
        EXPECT_EQ(pollticks, r.poll) << r.m;
        EXPECT_EQ(flushticks, r.flush) << r.m;
        EXPECT_EQ(dynamicmode, r.dynamic) << r.m;
    }
    // speedyword matches the mode word without regard to letter case, and refuses a word that is
    // not in the table.
    speedymode m;
    EXPECT_TRUE(speedyword("-dynamic", &m));
    EXPECT_EQ(m, speedydynamic);
    EXPECT_FALSE(speedyword("-FASTER", &m));
}

TEST_F(Pacing, ReleaseAmountsFollowReleaseBase)
{
    setspeedy(speedycreep);
    ReleaseBase = 100;
    // releasems(n) is ReleaseBase × n. Creep has a factor of 9, so the three calls give 100 × 18 =
    // 1800, 100 × 9 = 900 and 100 × 27 = 2700.
    EXPECT_EQ(releasems((int16_t)(2 * releasefactor)), 1800);
    EXPECT_EQ(releasems(releasefactor), 900);
    EXPECT_EQ(releasems((int16_t)(3 * releasefactor)), 2700);
    ReleaseBase = 4464;
    // 4464 × 27 = 120528 does not fit 16 bits, so the result is 120528 − 65536 = 54992.
    EXPECT_EQ(releasems(27), (uint16_t)(4464u * 27u)) << "cut to 16 bits";
}

TEST_F(Pacing, IdleLinkReleasesTwoUnitsOncePerTick)
{
    simsetticks(100);
    // 19 quiet ticks exceed idleticks, which is 18, so the link counts as idle. Two calls in the
    // same tick give one release of two units; the next tick gives one more.
    lastactivity = 81;  // 19 quiet ticks
    lastrelease = 99;
    simclearlog();
    releasepolicy();
    releasepolicy();
    EXPECT_EQ(releases(), (std::vector<uint32_t>{100}));
    simaddticks(1);
    releasepolicy();
    EXPECT_EQ(releases(), (std::vector<uint32_t>{100}));
}

TEST_F(Pacing, BusyLinkReleasesOneUnitEveryBusygap)
{
    simsetticks(100);
    lastactivity = 95;
    lastrelease = 100;
    simclearlog();
    for (int t = 0; t < 7; t++) {
        releasepolicy();
        simaddticks(1);
    }
    // Activity 5 ticks ago keeps the link busy. With busygap 3 and the last release at tick 100,
    // seven ticks give one-unit releases at ticks 103 and 106 only.
    EXPECT_EQ(releases(), (std::vector<uint32_t>{50, 50})) << "at ticks 103 and 106";
}

TEST_F(Pacing, NoneNeverReleases)
{
    setspeedy(speedynone);
    simsetticks(500);
    simclearlog();
    releasepolicy();
    EXPECT_TRUE(releases().empty());
}

TEST_F(Pacing, MidnightWrapCountsAsIdleAndDue)
{
    simsetticks(5);
    // The counts stored before the wrap are above the current tick 5, yet releasepolicy still
    // treats the link as idle and due, and makes one idle release of 100.
    lastactivity = lastrelease = 0x1800AF;  // just before midnight
    lastpoll = 0x1800AF;
    simclearlog();
    releasepolicy();
    EXPECT_EQ(releases(), (std::vector<uint32_t>{100}));
}

TEST_F(Pacing, DynamicWindows)
{
    struct row {
        int16_t chars;
        int32_t poll;
        int16_t flush, gap;
    } rows[] = {{20, 1, 1, 3}, {0, 2, 5, 1}, {5, 0, 0, 3}, {40, 2, 5, 3}, {-3, 0, 0, 3}};
    setspeedy(speedydynamic);
    for (const row &r : rows) {
        simsetticks(1000);
        // While the window is open, adjustdynamic changes nothing, not even the character count.
        windowstart = 992;  // 8 ticks: the window is still open
        windowchars = r.chars;
        adjustdynamic();
        EXPECT_EQ(windowchars, r.chars);
        // At 9 ticks the window has closed. The settings are chosen from the count, the count goes
        // back to 0 and the window restarts at the current tick, 1000.
        windowstart = 991;
        adjustdynamic();
        EXPECT_EQ(pollticks, r.poll) << r.chars;
        EXPECT_EQ(flushticks, r.flush) << r.chars;
        EXPECT_EQ(busygap, r.gap) << r.chars;
        EXPECT_EQ(windowchars, 0);
        EXPECT_EQ(windowstart, 1000u);
    }
}
