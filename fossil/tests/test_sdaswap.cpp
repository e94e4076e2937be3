// Safe DOS entry: the swap of DOS's swappable data area in the simulated
// machine (area at 00B2:0000, 1Ah bytes always, 80h bytes in DOS).
#include "linkpipe.h"
#include "dossim.h"
#include "sdaswap.h"

#include <gtest/gtest.h>

static uint8_t *sda() { return simmemory() + simlinear(SIMSDASEG, 0); }

static void fillsda(uint8_t base)
{
    for (int i = 0; i < SIMSDAINDOS; i++)
        sda()[i] = (uint8_t)(base + i);
}

class SdaSwap : public ::testing::Test {
protected:
    hostlink h;
    void SetUp() override
    {
        linkstart(&h, false);
        fillsda(0x40);  // the program's own state at installation
        sda()[1] = 0;
        setupsda();
    }
    void TearDown() override { linkstop(&h); }
};

TEST_F(SdaSwap, MainProgramNeverSwaps)
{
    fillsda(0x90);
    EXPECT_TRUE(enterdos());
    EXPECT_FALSE(dosentered);
    EXPECT_EQ(sda()[5], 0x95);
    leavedos();
    EXPECT_EQ(sda()[5], 0x95);
}

TEST_F(SdaSwap, DiskOrNetworkBusyRefusesUntilItEnds)
{
    inhandler = 1;
    diskbusy = 1;
    EXPECT_FALSE(enterdos());
    diskbusy = 0;
    netcritical = 0xFF;
    EXPECT_FALSE(enterdos());
    netcritical = 0;
    EXPECT_TRUE(enterdos());
    diskbusy = 1;
    EXPECT_TRUE(enterdos()) << "a second entry in the same call looks at nothing";
    leavedos();
    inhandler = 0;
}

TEST_F(SdaSwap, AlwaysPartSwappedAndOwnStateCarriedOver)
{
    fillsda(0x90);  // the door's state, DOS not busy
    sda()[1] = 0;
    inhandler = 1;
    ASSERT_TRUE(enterdos());
    EXPECT_EQ(sda()[5], 0x45) << "our own image is in force";
    sda()[6] = 0x77;  // DOS changes our state (e.g. the DTA)
    leavedos();
    EXPECT_FALSE(dosentered);
    EXPECT_EQ(sda()[6], 0x96) << "the door's state is back";
    ASSERT_TRUE(enterdos());
    EXPECT_EQ(sda()[6], 0x77) << "our change carried over to the next call";
    leavedos();
    inhandler = 0;
}

TEST_F(SdaSwap, InDosSavesAndRestoresTheLargerPart)
{
    fillsda(0x10);
    sda()[1] = 1;  // DOS was interrupted inside a call
    inhandler = 1;
    ASSERT_TRUE(enterdos());
    EXPECT_TRUE(swappedindos);
    sda()[0x70] = 0xEE;  // beyond the always part: DOS's own use meanwhile
    leavedos();
    EXPECT_EQ(sda()[0x70], (uint8_t)(0x10 + 0x70));
    EXPECT_EQ(sda()[1], 1);
    inhandler = 0;
}

TEST_F(SdaSwap, LeaveWithoutEnterDoesNothing)
{
    fillsda(0x90);
    inhandler = 1;
    leavedos();
    EXPECT_EQ(sda()[5], 0x95);
    inhandler = 0;
}
