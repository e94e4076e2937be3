// Unit tests of the screen scraper and ANSI encoder on the simulated machine.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <random>

#include "screen.h"
#include "tick.h"
#include "fakelink.h"
#include "dossim.h"

namespace {

// Room for all 50 rows, so tests can raise scanrows to 50 without allocshadow.
uint16_t fullshadow[screencols * maxrows];

const std::string ESC = "\x1b";

// attrseq both builds the sequence and updates lastattr, so each call starts from the given
// attribute.
std::string seq(uint8_t from, uint8_t to)
{
    lastattr = from;
    countedtext t{};
    attrseq(to, &t);
    return std::string(t.text, t.len);
}

TEST(attrseq, table_of_examples)
{
    // Traced: 07 to 1E sends foreground 6 as 33, background 1 as 44, then bold; 1E to 07 drops
    // bold with 0; and then sends 0; for grey on black; the final semicolon always becomes m.
    struct { uint8_t from, to; const char *out; } cases[] = {
        {0x07, 0x1E, "[33;44;1m"},
        {0x1E, 0x07, "[0;0m"},
        {0x07, 0x17, "[44m"},
        {0x17, 0x1F, "[37;44;1m"},
        {0x07, 0x0F, "[0;1m"},
        {0x0F, 0x87, "[0;0m"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(seq(c.from, c.to), ESC + c.out) << std::hex << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(lastattr, c.to);
    }
}

// 1E and 9E differ only in bit 7, which attrseq masks off, so nothing is appended and lastattr
// keeps 1E.
TEST(attrseq, blink_bit_alone_sends_nothing_and_keeps_lastattr)
{
    EXPECT_EQ(seq(0x1E, 0x9E), "");
    EXPECT_EQ(lastattr, 0x1E);
}

class encoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        simreset();
        resetfakes();
        shadow = fullshadow;
        shadowrows = maxrows;
        clearshadow();
        lastattr = 0x07;
        lastcol = 0;
        lastrow = -1;
        lastwrapped = false;
        scanrows = 25;
        screensent = false;
        fillscreen(0x0720);
        setcursor(0, 0);
    }
    std::string cseq(int col, int row)
    {
        countedtext t{};
        cursorseq(col, row, &t);
        return std::string(t.text, t.len);
    }
    // Marks every cell of the screen as sent, so only later changes show.
    void sync(int16_t row, int16_t col)
    {
        for (int r = 0; r < maxrows; r++)
            for (int c = 0; c < screencols; c++)
                shadow[r * screencols + c] = getcell(r, c);
        lastrow = row;
        lastcol = col;
    }
};

// lastrow starts at -1, so the first move is absolute; on the same row the distance goes out as C
// or D, e.g. 40 minus 0 gives 40C and 12 minus 40 gives 28D.
TEST_F(encoder, first_move_is_absolute_then_relative_on_the_same_row)
{
    EXPECT_EQ(cseq(0, 0), ESC + "[1;1H");
    EXPECT_EQ(cseq(40, 0), ESC + "[40C");
    EXPECT_EQ(cseq(12, 0), ESC + "[28D");
    EXPECT_EQ(cseq(12, 0), "");
    EXPECT_EQ(cseq(79, 9), ESC + "[10;80H");
}

TEST_F(encoder, cursor_below_the_scanned_rows_goes_on_the_row_after_them)
{
    // Rows at or below scanrows are clamped to it, so rows 24 and 30 both become row 24 (sent as
    // 25), and the second call finds the cursor already there.
    scanrows = 24;
    EXPECT_EQ(cseq(5, 24), ESC + "[25;6H");
    EXPECT_EQ(lastrow, 24);
    EXPECT_EQ(cseq(5, 30), "");
}

TEST_F(encoder, unchanged_row_sends_nothing)
{
    scanrow(3);
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(screensent);
}

TEST_F(encoder, change_at_the_callers_cursor_needs_no_move)
{
    // The caller's cursor already stands at column 10 with attribute 07, so neither a move nor a
    // colour goes out, and lastcol steps to 11.
    sync(4, 10);
    setcell(4, 10, 0x0741);
    scanrow(4);
    EXPECT_EQ(sent(), "A");
    EXPECT_TRUE(screensent);
    EXPECT_EQ(lastcol, 11);
}

// After X lastcol is 11; column 14 is 3 cells on with no colour change between, so columns 11 to
// 13 (l, m, n) are resent instead of a move.
TEST_F(encoder, short_gap_with_one_attribute_is_filled_with_the_screen_text)
{
    for (int c = 0; c < 80; c++)
        setcell(2, c, 0x0700 + 'a' + c % 26);
    sync(0, 0);
    setcell(2, 10, 0x0758);
    setcell(2, 14, 0x0759);
    scanrow(2);
    EXPECT_EQ(sent(), ESC + "[3;11HXlmnY");
}

// From lastcol 11 to column 17 is 6 cells, more than 5.
TEST_F(encoder, gap_longer_than_five_is_a_relative_move)
{
    sync(0, 0);
    setcell(2, 10, 0x0758);
    setcell(2, 17, 0x0759);
    scanrow(2);
    EXPECT_EQ(sent(), ESC + "[3;11HX" + ESC + "[6CY");
}

TEST_F(encoder, gap_with_another_attribute_is_a_move_not_a_fill)
{
    // The attribute changes at column 12 and back at 13 raise gap, so a fill is refused although
    // the distance is only 3.
    setcell(2, 12, 0x1720);
    sync(0, 0);
    setcell(2, 10, 0x0758);
    setcell(2, 14, 0x0759);
    scanrow(2);
    EXPECT_EQ(sent(), ESC + "[3;11HX" + ESC + "[3CY");
}

// The cell differs only in blink, so it counts as changed and is resent, but attrseq adds no
// sequence.
TEST_F(encoder, blink_bit_change_resends_the_character_without_colour)
{
    setcell(1, 1, 0x0741);
    sync(1, 1);
    setcell(1, 1, 0x8741);
    scanrow(1);
    EXPECT_EQ(sent(), "A");
}

TEST_F(encoder, control_codes_on_the_screen_go_out_as_printable_characters)
{
    for (int c = 0; c < 32; c++)
        setcell(3, c, (uint16_t)(0x0700 | c));
    setcell(3, 32, 0x077F);
    scanrow(3);
    std::string out = sent();
    ASSERT_EQ(out.substr(0, 6), ESC + "[4;1H");
    std::string text = out.substr(6);
    ASSERT_EQ(text.size(), 33u);  // one character per cell: the cursor stays in step
    for (char ch : text)
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << int(ch);
    EXPECT_EQ(text[0], ' ');      // NUL is a blank on the PC screen
    EXPECT_EQ(text[0x1B], '<');   // ESC never starts a sequence
    EXPECT_EQ(lastcol, 33);
}

TEST_F(encoder, last_cell_of_row_49_is_never_sent)
{
    // Row 49 is maxrows minus 1, where scanrow stops at column 78, so column 79 is neither
    // compared nor copied into shadow.
    scanrows = 50;
    setcell(49, 79, 0x1E41);
    scanrow(49);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(shadow[49 * 80 + 79], 0x0720);
}

TEST_F(encoder, last_column_wraps_and_the_next_move_is_absolute)
{
    // A in column 79 pushes lastcol past 79: it wraps to 0 on row 6 with lastwrapped set, so the
    // move to row 6 column 3 is absolute although the row matches.
    sync(0, 0);
    setcell(5, 79, 0x0741);
    setcell(6, 3, 0x0742);
    scanrow(5);
    EXPECT_EQ(lastcol, 0);
    EXPECT_EQ(lastrow, 6);
    scanrow(6);
    EXPECT_EQ(sent(), ESC + "[6;80HA" + ESC + "[7;4HB");
}

TEST_F(encoder, long_row_goes_in_pieces_that_end_at_cell_boundaries)
{
    // Alternating colours make every cell cost a colour sequence.
    for (int c = 0; c < 80; c++)
        setcell(7, c, (c & 1 ? 0x1E00 : 0x4A00) + 'A' + c % 26);
    // Both attributes carry the intensity bit, so each cell costs ESC[3x;4x;1m plus its character,
    // 12 bytes; a piece goes out once 236 bytes are reached after a character.
    scanrow(7);
    auto pieces = sentpieces();
    ASSERT_GE(pieces.size(), 2u);
    std::string all;
    for (auto &p : pieces) {
        EXPECT_LE(p.size(), 254u);
        all += p;
    }
    for (size_t k = 0; k + 1 < pieces.size(); k++) {
        EXPECT_GE(pieces[k].size(), 236u);
        // each piece ends with a screen character, never inside a sequence
        char last = pieces[k].back();
        EXPECT_TRUE(last >= 'A' && last <= 'Z') << pieces[k];
    }
    EXPECT_EQ(all.substr(0, 6), ESC + "[8;1H");
}

// A small terminal with VT100 behaviour (wrap pending after the last column),
// enough to replay the encoder's output.
struct term {
    uint16_t cells[25][80];
    int row = 0, col = 0;
    bool pending = false;
    uint8_t attr = 0x07;
    term()
    {
        for (auto &r : cells)
            for (auto &c : r)
                c = 0x0720;
    }
    void sgr(int n)
    {
        if (n == 0) attr = 0x07;
        else if (n == 1) attr |= 0x08;
        else if (n >= 30 && n <= 37) attr = (attr & 0xF8) | pcolour(n - 30);
        else if (n >= 40 && n <= 47) attr = (attr & 0x8F) | (pcolour(n - 40) << 4);
    }
    // Inverse of the encoder's colour order: ANSI colour 1 (red) is PC colour 4.
    static uint8_t pcolour(int ansi)
    {
        static const uint8_t map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return map[ansi];
    }
    void feed(const std::string &s)
    {
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] != 0x1b) {
                if (pending) {
                    pending = false;
                    col = 0;
                    if (row < 24) row++;
                }
                cells[row][col] = (uint16_t)((attr << 8) | (uint8_t)s[i]);
                if (col == 79) pending = true;
                else col++;
                continue;
            }
            ASSERT_EQ(s[++i], '[');
            std::vector<int> args{0};
            char f;
            while (true) {
                f = s[++i];
                if (f >= '0' && f <= '9') args.back() = args.back() * 10 + (f - '0');
                else if (f == ';') args.push_back(0);
                else break;
            }
            pending = false;
            if (f == 'H') {
                row = std::min(args[0], 25) - 1;
                col = std::min(args.size() > 1 ? args[1] : 1, 80) - 1;
            } else if (f == 'C') {
                col = std::min(col + args[0], 79);
            } else if (f == 'D') {
                col = std::max(col - args[0], 0);
            } else if (f == 'm') {
                for (int a : args) sgr(a);
            } else {
                FAIL() << "unexpected final " << f;
            }
        }
    }
};

TEST_F(encoder, random_screens_replayed_on_a_terminal_match_the_screen)
{
    std::mt19937 rng(12345);
    term t;
    setpagesize(4096);
    screenrows = 25;
    for (int round = 0; round < 40; round++) {
        // change a random number of cells, in clusters, with a few colours
        int changes = rng() % 300;
        for (int k = 0; k < changes; k++) {
            int r = rng() % 25, c = rng() % 80;
            int len = 1 + rng() % 8;
            uint8_t a = (uint8_t)(rng() % 4 == 0 ? rng() % 256 : 0x07);
            for (int x = c; x < 80 && x < c + len; x++)
                setcell(r, x, (uint16_t)((a << 8) | ('!' + rng() % 90)));
        }
        setcursor((uint8_t)(rng() % 80), (uint8_t)(rng() % 25));
        // passes until the screen is sent whole
        for (int pass = 0; pass < 20; pass++) {
            clearsent();
            scanrows = 25;
            scanscreen();
            t.feed(sent());
        }
        // The caller's terminal never receives blink, so cells are compared with bit 15 cleared.
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++)
                ASSERT_EQ(t.cells[r][c], getcell(r, c) & 0x7FFF)
                    << "round " << round << " cell " << r << "," << c;
        EXPECT_EQ(t.row, getcursorrow() > 24 ? 24 : getcursorrow());
        EXPECT_EQ(t.col, getcursorcol());
    }
}

TEST_F(encoder, unchanged_screen_and_cursor_send_nothing)
{
    // The final cursor placement finds the caller already at 0,0, and the empty txblock is not
    // recorded, so screensent stays false.
    sync(0, 0);
    clearsent();
    scanscreen();
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(screensent);
}

TEST_F(encoder, cursor_row_is_scanned_first)
{
    sync(0, 0);
    setcell(0, 0, 0x0741);
    setcell(9, 0, 0x0742);
    setcursor(5, 9);
    // Row 9 holds the cursor and goes first; the loop then sends row 0 and skips row 9; the
    // closing move to column 6 is absolute because lastrow is then 0.
    scanscreen();
    EXPECT_EQ(sent(), ESC + "[10;1HB" + ESC + "[1;1HA" + ESC + "[10;6H");
}

TEST_F(encoder, a_tick_during_the_pass_stops_it_after_the_row)
{
    sync(0, 0);
    for (int r = 0; r < 25; r++)
        setcell(r, 0, 0x0741);
    tickonsend(true);  // the first piece written takes a tick
    // Row 0, the cursor row, is scanned before the loop and its write advances tickcount, so the
    // loop stops at i 0; A leaves lastcol at 1, hence ESC[1D.
    scanscreen();
    // row 0 (the cursor row) only, then the final cursor placement
    EXPECT_EQ(sent(), "A" + ESC + "[1D");
    EXPECT_EQ(shadow[1 * 80], 0x0720);
}

TEST_F(encoder, waiting_input_stops_the_pass_from_the_fifth_row_on)
{
    sync(0, 0);
    for (int r = 0; r < 25; r++)
        setcell(r, 0, 0x0741);
    setcursor(0, 20);
    // Rows 0 to 3 are scanned without a test; at i 4 the test finds a waiting byte and the pass
    // stops.
    fakerxwaiting(1);
    scanscreen();
    // cursor row 20, then rows 0 to 3
    EXPECT_EQ(shadow[3 * 80], 0x0741);
    EXPECT_EQ(shadow[4 * 80], 0x0720);
    EXPECT_EQ(shadow[20 * 80], 0x0741);
    EXPECT_EQ(receivetests(), 1);
}

TEST_F(encoder, few_rows_still_look_for_input_once_a_pass)
{
    // Three rows end the loop before i reaches 4, so the fallback test runs once; with 25 rows, i
    // 4 to 24 each test and none stops the pass.
    scanrows = 3;
    scanscreen();
    EXPECT_EQ(receivetests(), 1);
    scanrows = 25;
    resetfakes();
    scanscreen();
    EXPECT_EQ(receivetests(), 21);  // rows 4 to 24, none waiting
}

}  // namespace
