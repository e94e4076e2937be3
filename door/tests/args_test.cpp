// Unit tests of ZEMBDOOR's command line.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "doorargs.h"

namespace {

// Owning copies of the parsed fields, so a result outlives the doorargs it came from.
struct parsed {
    uint16_t rows;
    std::string node, cmd;
};

// argv.data() supplies an argument array without a program name, as parsedoorargs expects; node
// still points into the caller's strings.
parsed parse(std::vector<const char *> argv)
{
    doorargs a;
    parsedoorargs((int)argv.size(), argv.data(), &a);
    return {a.screenrows, a.node, a.childcmd};
}

TEST(doorargs, node_program_and_parameters)
{
    auto p = parse({"01", "game.exe", "/q"});
    EXPECT_EQ(p.rows, 24);
    EXPECT_EQ(p.node, "01");
    EXPECT_EQ(p.cmd, " game.exe /q");
}

TEST(doorargs, rows_option_only_as_the_first_argument)
{
    // -Y=123 gives 12 because only two characters are read; -Y=-5 reads -5, which as uint16_t is
    // 65531 and is cut to 50; text without digits gives 0, which is raised to 1.
    struct { const char *opt; uint16_t rows; } cases[] = {
        {"-Y=23", 23}, {"-y=7", 7}, {"-Y=0", 1}, {"-Y=abc", 1}, {"-Y=", 1},
        {"-Y=99", 50}, {"-Y=-5", 50}, {"-Y=123", 12}, {"-Y=50", 50}, {"-Y=5x", 5},
    };
    for (auto &c : cases) {
        auto p = parse({c.opt, "01", "hello.bat", "par1"});
        EXPECT_EQ(p.rows, c.rows) << c.opt;
        EXPECT_EQ(p.node, "01") << c.opt;
        EXPECT_EQ(p.cmd, " hello.bat par1") << c.opt;
    }
    auto p = parse({"01", "-Y=5", "x"});
    EXPECT_EQ(p.rows, 24);
    EXPECT_EQ(p.cmd, " -Y=5 x");
}

TEST(doorargs, rows_option_with_only_a_node_gives_an_empty_command)
{
    auto p = parse({"-Y=10", "07"});
    EXPECT_EQ(p.node, "07");
    EXPECT_EQ(p.cmd, "");
}

// Blank, 200 a, blank, 200 a is 402 characters; the copy stops at 255.
TEST(doorargs, long_command_is_cut_at_255)
{
    std::string big(200, 'a');
    auto p = parse({"01", big.c_str(), big.c_str()});
    EXPECT_EQ(p.cmd.size(), 255u);
    EXPECT_EQ(p.cmd, (" " + big + " " + big).substr(0, 255));
}

}  // namespace
