// Vectors taken and given back, critical-section tracking, releaseslice.
#include "linkpipe.h"
#include "dossim.h"
#include "hooks.h"
#include "sdaswap.h"
#include "entries.h"

#include <gtest/gtest.h>

class Hooks : public ::testing::Test {
protected:
    hostlink h;
    void SetUp() override { linkstart(&h, false); }
    void TearDown() override { linkstop(&h); }
};

TEST_F(Hooks, CriticalSectionsAreASetOfBits)
{
    // Function 80h begins and 81h ends a section; each section is one bit, and netcritical is FFh
    // while any bit is set.
    critsection(0x80, 3);
    EXPECT_EQ(netcritical, 0xFF);
    critsection(0x81, 3);
    EXPECT_EQ(netcritical, 0);
    // Beginning section 3 twice sets its bit once, so a single end clears it.
    critsection(0x80, 3);
    critsection(0x80, 3);
    critsection(0x81, 3);
    EXPECT_EQ(netcritical, 0) << "two begins and one end of the same section";
    critsection(0x80, 1);
    critsection(0x80, 9);
    // Function 82h closes sections 1 and 9 together.
    critsection(0x82, 0);
    EXPECT_EQ(netcritical, 0);
    // Beginning section 20 sets nothing.
    critsection(0x80, 20);
    EXPECT_EQ(netcritical, 0) << "sections above 15 are not tracked";
    critsection(0x80, 15);
    critsection(0x84, 15);
    EXPECT_EQ(netcritical, 0xFF) << "other functions change nothing";
}

TEST_F(Hooks, AllSixVectorsComeBackAndTheTimerIsTakenLastWithInterruptsOff)
{
    const uint8_t vecs[] = {0x08, 0x13, 0x14, 0x25, 0x26, 0x2A};
    for (uint8_t v : vecs) {
        // Each vector gets its own pointer, so each restore can be checked separately.
        farptr p = {(uint16_t)(0x100 + v), (uint16_t)(0xC000 + v)};
        setvect(v, p);
    }
    simclearlog();
    // The INT 14h vector is written first and INT 08h last with interrupts off, the program is
    // resized once, and interrupts are back on afterwards.
    hookvectors(0x1234, 0x5678);
    EXPECT_EQ(getvect(0x14).off, 0x1234);
    EXPECT_EQ(getvect(0x08).off, 0x5678);
    EXPECT_EQ(getvect(0x08).seg, ownseg());
    std::vector<simevent> w = simevents(SIM_VECTORWRITE);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front().n, 0x14) << "INT 14h first";
    EXPECT_EQ(w.back().n, 0x08) << "INT 08h last";
    EXPECT_FALSE(w.back().intsenabled);
    EXPECT_EQ(simevents(SIM_RESIZE).size(), 1u);
    EXPECT_TRUE(simintsenabled());

    simclearlog();
    // When the vectors are given back, INT 08h comes first with interrupts off, and all six old
    // pointers return.
    unhookvectors();
    w = simevents(SIM_VECTORWRITE);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front().n, 0x08) << "INT 08h first";
    EXPECT_FALSE(w.front().intsenabled);
    for (uint8_t v : vecs) {
        EXPECT_EQ(getvect(v).off, 0x100 + v);
        EXPECT_EQ(getvect(v).seg, 0xC000 + v);
    }
}

TEST_F(Hooks, HandlerStackIs512BelowTheMainStack)
{
    hookvectors(1, 2);
    EXPECT_EQ(handlerss, stackseg());
    // The handler stack is in the program's own stack segment, 512 bytes below the current stack
    // pointer.
    EXPECT_EQ(handleresp, (uint32_t)(stackptr() - 512));
    unhookvectors();
}

TEST_F(Hooks, ReleaseOfZeroStillAsksForIdle)
{
    simclearlog();
    // A release of 0 ms still logs exactly one idle request, with value 0.
    releaseslice(0);
    std::vector<simevent> idle = simevents(SIM_IDLE);
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0].value, 0u);
}
