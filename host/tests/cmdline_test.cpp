/*
 * Tests the command-line helpers: number reading with readnumber, option prefixes with
 * optionvalue, flag-file paths with makeflagpaths, node-id screening with badnodeid, and the
 * whole-argument check of checkargs. Each helper is called directly with fixed inputs. checkargs
 * is reached through check, which puts the program name in front of the arguments and hands back
 * the message buffer. The tests pin down that values too long for their fields are refused with an
 * error, never cut short.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline.h"
#include "runstate.h"

TEST(Cmdline, ReadNumberLikeTheBbsPassesIt)
{
    // Leading blanks and a sign are accepted, reading stops at the first non-digit, and text with
    // no digits reads as 0.
    struct { const char *text; int32_t value; } cases[] = {
        {"5", 5}, {"  12", 12}, {"+7", 7}, {"-3", -3}, {"abc", 0}, {"", 0}, {"42xyz", 42}, {"0", 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(readnumber(c.text), c.value) << c.text;
}

TEST(Cmdline, OptionPrefixIgnoresCase)
{
    EXPECT_STREQ(optionvalue("-abortkey=24", "-abortkey="), "24");
    EXPECT_STREQ(optionvalue("-ABORTKEY=24", "-abortkey="), "24");
    EXPECT_STREQ(optionvalue("-Log=", "-log="), "");
    // A different prefix, or a text shorter than the prefix, gives nullptr rather than an empty
    // value.
    EXPECT_EQ(optionvalue("-abort=3", "-abortkey="), nullptr);
    EXPECT_EQ(optionvalue("-lo", "-log="), nullptr);
    // -abortkey=280 keeps the low 8 bits
    EXPECT_EQ((uint8_t)readnumber(optionvalue("-abortkey=280", "-abortkey=")), 24);
}

TEST(Cmdline, FlagPaths)
{
    char data[FLAGPATH_MAX + 1], nope[FLAGPATH_MAX + 1];
    struct { const char *dir, *data, *nope; } cases[] = {
        {"C:\\FLAGS", "C:\\FLAGS\\ZEMBDATA.01", "C:\\FLAGS\\ZEMBNOPE.01"},
        {"C:\\FLAGS\\", "C:\\FLAGS\\ZEMBDATA.01", "C:\\FLAGS\\ZEMBNOPE.01"},
        {"", "ZEMBDATA.01", "ZEMBNOPE.01"},
    };
    for (auto &c : cases) {
        ASSERT_EQ(makeflagpaths(c.dir, "01", data, nope), 0);
        EXPECT_STREQ(data, c.data);
        EXPECT_STREQ(nope, c.nope);
    }
    // The path must fit its 255-character field exactly, never be cut.
    std::string dir(255 - 1 - 11, 'd');
    // 243 characters of directory, the backslash and the 11-character ZEMBDATA.01 come to exactly
    // 255.
    EXPECT_EQ(makeflagpaths(dir.c_str(), "01", data, nope), 0);
    EXPECT_EQ(strlen(data), 255u);
    dir += "d";
    // One more character makes 256, which is refused with -1 instead of being cut.
    EXPECT_EQ(makeflagpaths(dir.c_str(), "01", data, nope), -1);
}

TEST(Cmdline, NodeIdThatCouldChangeAPathIsRefused)
{
    const char *good[] = {"01", "7", "123456789", "node-a", "A.1"};
    for (auto n : good)
        EXPECT_EQ(badnodeid(n), nullptr) << n;
    const char *bad[] = {"", "1234567890", "..", "a..b", "a/b", "a\\b", "c:", "a\tb", "a\x7f",
                         "*", "a?", "a|b", "<x>", "\"q"};
    for (auto n : bad)
        EXPECT_NE(badnodeid(n), nullptr) << n;
}

// The argv pointers point into args, which lives until the call returns; msg gets whatever
// checkargs wrote, even on success.
static int check(std::vector<std::string> args, std::string *msg = nullptr)
{
    std::vector<char *> argv;
    argv.push_back((char *)"zembhost");
    for (auto &a : args)
        argv.push_back((char *)a.c_str());
    char buf[400] = "";
    int rc = checkargs((int)argv.size(), argv.data(), buf, sizeof buf);
    if (msg)
        *msg = buf;
    return rc;
}

TEST(Cmdline, OverlongArgumentsAreRefusedNotCut)
{
    std::string msg;
    EXPECT_EQ(check({"01", "5"}), 0);
    EXPECT_EQ(check({"01", "5", "-log=" + std::string(127, 'l')}), 0);
    // 128 characters is one more than the log value may hold, and the upper-case prefix is still
    // recognised.
    EXPECT_EQ(check({"01", "5", "-LOG=" + std::string(128, 'l')}, &msg), 1);
    EXPECT_NE(msg.find("127"), std::string::npos);
    EXPECT_EQ(check({"0123456789", "5"}, &msg), 1);
    EXPECT_NE(msg.find("0123456789"), std::string::npos);
    // 243 characters, the separator and the 11-character file name reach the 255 limit; 244 is
    // refused and the message names 255.
    EXPECT_EQ(check({"01", "5", std::string(243, 'f')}), 0);
    EXPECT_EQ(check({"01", "5", "-x", std::string(244, 'f')}, &msg), 1);
    EXPECT_NE(msg.find("255"), std::string::npos);
    // unknown options are never flag directories, whatever their length
    EXPECT_EQ(check({"01", "5", "-" + std::string(400, 'x')}), 0);
}
