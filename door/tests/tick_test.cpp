// Unit tests of the keyboard injection and the tick driver.
#include <gtest/gtest.h>
#include <vector>

#include "screen.h"
#include "tick.h"
#include "fakelink.h"
#include "dosmachine.h"
#include "doorlink.h"

#include "dossim.h"

// INT 19h calls seen by the machine.
static int int19calls()
{
    int n = 0;
    // Counts each recorded interrupt event whose number is 19h, the restart call doortick makes
    // when the carrier is gone; tests compare counts before and after.
    for (auto &e : simevents(SIM_INT))
        n += e.n == 0x19;
    return n;
}

namespace {

uint16_t fullshadow[screencols * maxrows];

// The standard BIOS keyboard buffer: 16 slots from 001Eh to 003Eh.
void emptykeyboard(uint16_t head = 0x1E)
{
    pokew(BIOSSEG, BDA_KBSTART, 0x1E);
    pokew(BIOSSEG, BDA_KBEND, 0x3E);
    // Head equal to tail means an empty buffer; a head other than 1Eh lets a test make the tail
    // wrap past 3Eh.
    pokew(BIOSSEG, BDA_KBHEAD, head);
    pokew(BIOSSEG, BDA_KBTAIL, head);
}

// Keystrokes waiting in the buffer, oldest first.
std::vector<uint16_t> keys()
{
    std::vector<uint16_t> out;
    uint16_t h = peekw(BIOSSEG, BDA_KBHEAD), t = peekw(BIOSSEG, BDA_KBTAIL);
    while (h != t) {
        out.push_back(peekw(BIOSSEG, h));
        h += 2;
        if (h >= peekw(BIOSSEG, BDA_KBEND))
            h = peekw(BIOSSEG, BDA_KBSTART);
    }
    return out;
}

class driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        simreset();
        resetfakes();
        shadow = fullshadow;
        shadowrows = maxrows;
        clearshadow();
        fillscreen(0x0720);
        setcursor(0, 0);
        setpagesize(4096);
        emptykeyboard();
        lastattr = 0x07;
        lastcol = 0;
        lastrow = 0;
        lastwrapped = false;
        screenrows = 24;
        // doortick decrements first and passes only at zero, so the first tick just returns, the
        // second runs the pass and resets the count to 2.
        passcount = 2;
        idlecount = 0;
        extkey = false;
    }
    // Runs ticks until one of them made a pass.
    void pass()
    {
        for (int k = 0; k < 2; k++) {
            doortick();
            if (passcount == 2)
                return;
        }
        FAIL() << "no pass within two ticks";
    }
};

TEST_F(driver, received_bytes_become_keystrokes_with_the_zero_prefix_for_scan_codes)
{
    fakerxbytes({0x41, 0x00, 0x48, 0x0D});
    pass();
    // Plain bytes get 14h as their high byte; the 00h prefix pairs with 48h into the single key
    // 4800h, so four bytes give three keys.
    EXPECT_EQ(keys(), (std::vector<uint16_t>{0x1441, 0x4800, 0x140D}));
    EXPECT_EQ(rxcount, 0);
}

TEST_F(driver, a_zero_at_the_end_of_a_pass_prefixes_the_first_byte_of_the_next)
{
    fakerxbytes({0x31, 0x00});
    pass();
    EXPECT_TRUE(extkey);
    fakerxbytes({0x50, 0x32});
    pass();
    EXPECT_EQ(keys(), (std::vector<uint16_t>{0x1431, 0x5000, 0x1432}));
}

TEST_F(driver, a_full_buffer_drops_bytes_and_never_garbles_the_rest)
{
    std::vector<uint8_t> in;
    for (int k = 0; k < 20; k++)
        in.push_back((uint8_t)('a' + k));
    fakerxbytes(in);
    pass();
    auto got = keys();
    // The 16 slots hold 15 keys at most, so the last five bytes are dropped, yet rxcount still
    // reaches zero.
    ASSERT_EQ(got.size(), 15u);
    for (int k = 0; k < 15; k++)
        EXPECT_EQ(got[k], 0x1400 + 'a' + k);
    EXPECT_EQ(rxcount, 0);
}

TEST_F(driver, a_prefix_dropped_on_a_full_buffer_does_not_turn_a_later_byte_into_a_scan_code)
{
    emptykeyboard(0x2E);  // head in the middle: the tail wraps around the end
    for (int k = 0; k < 14; k++)
        ASSERT_TRUE(stuffkey((uint8_t)('a' + k)));
    ASSERT_TRUE(stuffkey(0));
    ASSERT_TRUE(stuffkey(0x48));  // the 15th slot, the last free one
    ASSERT_TRUE(stuffkey(0));
    EXPECT_FALSE(stuffkey(0x50));
    EXPECT_FALSE(extkey);
    auto got = keys();
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got[14], 0x4800);
    // From head 2Eh the 14 keys fill 2Eh to 3Ch, wrap to fill 1Eh to 28h, and 4800h lands in 2Ah,
    // so the tail stops at 2Ch, just below the head.
    EXPECT_EQ(peekw(BIOSSEG, BDA_KBTAIL), 0x2C);
}

TEST_F(driver, a_pass_runs_on_every_second_tick)
{
    int passes = 0;
    for (int k = 0; k < 10; k++) {
        doortick();
        passes += leavedoscalls();
        resetfakes();
    }
    EXPECT_EQ(passes, 5);
}

TEST_F(driver, idle_passes_give_time_back_in_growing_amounts)
{
    std::vector<uint16_t> expect;
    for (int n = 1; n <= 20; n++) {
        // An idle count n, capped at 15, gives nothing for 1 and 2, 50 for 3 to 5, 100 for 6 to 10
        // and 150 from 11 on.
        int idle = n < 15 ? n : 15;
        if (idle >= 11) expect.push_back(150);
        else if (idle >= 6) expect.push_back(100);
        else if (idle >= 3) expect.push_back(50);
        pass();
    }
    EXPECT_EQ(releases(), expect);
    EXPECT_EQ(idlecount, 15);

    // traffic stops the back-off at once
    fakerxbytes({'k'});
    pass();
    EXPECT_EQ(idlecount, 0);
    EXPECT_EQ(releases().size(), expect.size());
    // One pass with traffic resets the count; a changed cell keeps the next pass non-idle too, and
    // only the pass after it counts 1.
    setcell(3, 3, 0x0758);
    pass();
    pass();
    EXPECT_EQ(idlecount, 1);
    EXPECT_EQ(releases().size(), expect.size());
}

TEST_F(driver, a_pass_that_only_moves_the_cursor_counts_as_idle)
{
    for (int n = 0; n < 3; n++) {
        setcursor((uint8_t)(10 + n), 2);
        pass();
    }
    EXPECT_FALSE(sent().empty());
    EXPECT_EQ(idlecount, 3);
    // Cursor moves are sent but leave the pass idle, so counts 1, 2 and 3 release only once, with
    // 50, at 3.
    EXPECT_EQ(releases(), std::vector<uint16_t>{50});
}

TEST_F(driver, scanned_rows_follow_the_video_page_size_and_the_row_limit)
{
    // scanrows is the smaller of the row limit and page size / 160: 4096 / 160 gives 25 and 8192 /
    // 160 gives 51, so 50 wins there.
    struct { uint16_t page, rows, expect; } cases[] = {
        {4096, 24, 24}, {4096, 50, 25}, {8192, 50, 50}, {8192, 1, 1}, {4000, 50, 25},
    };
    for (auto &c : cases) {
        setpagesize(c.page);
        screenrows = c.rows;
        pass();
        EXPECT_EQ(scanrows, c.expect) << c.page << " " << c.rows;
    }
}

TEST_F(driver, a_lost_link_restarts_the_machine_before_anything_else)
{
    int before = int19calls();
    carrier = false;
    passcount = 1;
    setcell(0, 0, 0x0741);
    doortick();
    EXPECT_EQ(int19calls(), before + 1);
    // The carrier check comes before the decrement, so passcount stays 1 and no pass, hence no
    // leavedos, runs.
    EXPECT_EQ(passcount, 1);
    EXPECT_EQ(leavedoscalls(), 0);
}

TEST_F(driver, a_link_lost_with_bytes_in_the_buffer_ends_the_pass_and_the_next_restarts)
{
    int before = int19calls();
    fakerxbytes({'a', 'b'});
    losecarrieronreceive(true);  // the pass's receive test finds the pipe closing
    pass();                      // must not spin on bytes that rxchar no longer gives
    EXPECT_EQ(int19calls(), before);
    EXPECT_EQ(keys().size(), 0u);
    doortick();
    EXPECT_EQ(int19calls(), before + 1);
}

}  // namespace
