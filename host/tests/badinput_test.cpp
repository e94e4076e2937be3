// What a hostile or broken DOS side, or a mistyped command line, can hand
// the host's readers: cut-off counted strings, the longest exec request,
// numbers past the 32-bit range.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

#include "cmdline.h"
#include "runstate.h"
#include "watch.h"

// Bytes written into a pipe whose writer is then closed: what the signal
// pipe looks like when the DOS side sends these bytes and goes away.
static int pipewith(const std::string &bytes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    if (write(fds[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        return -1;
    close(fds[1]);
    return fds[0];
}

static std::string counted(const std::string &text)
{
    return std::string(1, (char)text.size()) + text;
}

TEST(BadInput, CountedStringCutShortAtEveryLength)
{
    std::string whole = counted(std::string(255, 'x'));
    for (size_t cut = 0; cut < whole.size(); cut++) {
        int fd = pipewith(whole.substr(0, cut));
        ASSERT_GE(fd, 0);
        char buf[256];
        EXPECT_EQ(getsignalstr((HPIPE)fd, buf), -1) << cut;
        close(fd);
    }
    int fd = pipewith(whole);
    char buf[256];
    EXPECT_EQ(getsignalstr((HPIPE)fd, buf), 0);
    EXPECT_EQ(std::string(buf), std::string(255, 'x'));
    close(fd);
}

TEST(BadInput, ExecRequestCutShortIsNeverRun)
{
    std::string req = std::string(1, SIG_EXEC) + counted("PROG %P") + counted("-n %K");
    logfilename[0] = 0;
    for (size_t cut = 1; cut < req.size(); cut++) {
        execit = 0;
        int fd = pipewith(req.substr(0, cut));
        EXPECT_EQ(handlesignal((HPIPE)fd), -1) << cut;
        EXPECT_EQ(execit.load(), 0) << cut;
        close(fd);
    }
}

TEST(BadInput, LongestExecRequestFitsAfterTheJoin)
{
    // 255 + 255 characters, nearly all of them placeholders.
    std::string prog = "A", param;
    for (int i = 0; i < 127; i++) {
        prog += "%P";
        param += "%k";
    }
    param += "Z";
    ASSERT_EQ(prog.size(), 255u);
    ASSERT_EQ(param.size(), 255u);
    logfilename[0] = 0;
    comhandle = 5;
    snprintf(nodeno, sizeof nodeno, "%s", "123456789");
    execit = 0;
    int fd = pipewith(std::string(1, SIG_EXEC) + counted(prog) + counted(param));
    ASSERT_GE(fd, 0);
    // main's part: join the line and let the watcher go on.
    std::string line;
    std::thread mainpart([&] {
        while (!execit)
            usleep(1000);
        joinexecline();
        line = progbuffer;
        execit = 0;
    });
    EXPECT_EQ(handlesignal((HPIPE)fd), 0);
    mainpart.join();
    std::string want = "A";
    for (int i = 0; i < 127; i++)
        want += "05";
    want += " ";
    for (int i = 0; i < 127; i++)
        want += "12";
    want += "Z";
    EXPECT_EQ(line, want);
    EXPECT_EQ(line.size(), 511u);
    // The pipe has ended: the next read reports it.
    EXPECT_EQ(handlesignal((HPIPE)fd), -1);
    close(fd);
}

TEST(BadInput, NumbersPastTheRangeSaturate)
{
    struct { const char *text; int32_t value; } cases[] = {
        {"2147483647", INT32_MAX},  {"2147483648", INT32_MAX},
        {"4294967301", INT32_MAX},  // would wrap to handle 5
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
    };
    for (auto &c : cases)
        EXPECT_EQ(readnumber(c.text), c.value) << c.text;
}
