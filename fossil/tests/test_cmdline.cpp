// ZEMBPORT's command line.
#include "cmdline.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Returns a copy; node points into the caller's argument strings.
static portargs parse(std::vector<const char *> args)
{
    static portargs a;
    parseportargs((int)args.size(), args.data(), &a);
    return a;
}

TEST(CmdLine, Examples)
{
    portargs a = parse({"01", "door.bat"});
    EXPECT_FALSE(a.usage);
    EXPECT_STREQ(a.node, "01");
    EXPECT_STREQ(a.childcmd, " door.bat");
    EXPECT_EQ(a.speedy, speedydefault);
    EXPECT_FALSE(a.releasegiven);

    a = parse({"-FAST", "01", "hello.bat", "xyz", "abc", "def"});
    EXPECT_EQ(a.speedy, speedyfast);
    EXPECT_STREQ(a.node, "01");
    EXPECT_STREQ(a.childcmd, " hello.bat xyz abc def");

    a = parse({"-release=100", "-creep", "02", "x.bat"});
    EXPECT_TRUE(a.releasegiven);
    EXPECT_EQ(a.releasebase, 100);
    EXPECT_EQ(a.speedy, speedycreep);
    EXPECT_STREQ(a.node, "02");

    // -RELEASE= after a speedy word is not recognised and becomes the node number.
    a = parse({"-FAST", "-RELEASE=20", "01", "x"});
    EXPECT_FALSE(a.releasegiven);
    EXPECT_EQ(a.speedy, speedyfast);
    EXPECT_STREQ(a.node, "-RELEASE=20");

    // An unknown word becomes the node number, and the real node number joins the door's command
    // line.
    a = parse({"-FASTER", "01", "x"});
    EXPECT_EQ(a.speedy, speedydefault);
    EXPECT_STREQ(a.node, "-FASTER");
    EXPECT_STREQ(a.childcmd, " 01 x");

    // With no door words, childcmd is empty rather than a single blank.
    a = parse({"-FAST", "01"});
    EXPECT_STREQ(a.childcmd, "");

    EXPECT_TRUE(parse({"01"}).usage);
}

TEST(CmdLine, ReleaseValue)
{
    EXPECT_EQ(releasevalue("100"), 100);
    EXPECT_EQ(releasevalue("20ms"), 0);
    EXPECT_EQ(releasevalue(""), 0);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(releasevalue("70000"), 4464);
    EXPECT_EQ(releasevalue("123456"), 12345) << "only five characters are read";
}

TEST(CmdLine, LongDoorCommandLineIsCutAt255)
{
    std::string longarg(300, 'a');
    portargs a = parse({"01", longarg.c_str()});
    // One blank and 254 of the 300 characters: 255.
    EXPECT_EQ(strlen(a.childcmd), 255u);
}
