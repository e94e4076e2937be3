/*
 * Tests os2_system, which runs a command through the shell named by COMSPEC, or through a default
 * shell when COMSPEC is unset or empty. It checks the exit codes that come back, that open
 * descriptors and environment variables reach the command, and that the command starts with no
 * signals blocked or ignored.
 */
#include "helpers.h"
#include "os2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

struct syscase {
    const char *comspec;   // nullptr: unset
    const char *cmd;
    int want;
};

TEST(System, ExitCodes)
{
    // A command killed by a signal reports 128 plus the signal number, so SIGTERM gives 143; a
    // COMSPEC that is missing or not executable gives -1.
    const syscase cases[] = {
        {nullptr, "exit 0", 0},
        {nullptr, "exit 3", 3},
        {nullptr, "exit 255", 255},
        {nullptr, "true && exit 42", 42},
        {nullptr, "kill -TERM $$", 128 + 15},
        {"/bin/sh", "exit 7", 7},
        {"", "exit 9", 9},
        {"/nonexistent/interpreter", "exit 0", -1},
        {"/etc/passwd", "exit 0", -1},
    };
    for (const syscase &c : cases) {
        if (c.comspec)
            setenv("COMSPEC", c.comspec, 1);
        else
            unsetenv("COMSPEC");
        EXPECT_EQ(os2_system(c.cmd), c.want) << (c.comspec ? c.comspec : "(unset)") << " " << c.cmd;
    }
    unsetenv("COMSPEC");
}

TEST(System, HandlesAndEnvironmentReachTheProgram)
{
    unsetenv("COMSPEC");
    tempdir d;
    int fd = open((d.path + "/out").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    setenv("ZEMB_TEST_VALUE", "hello", 1);
    // The command writes to the inherited descriptor number, so "hello" reaches the file only if
    // both fd and the variable survive into the command.
    std::string cmd = "printf '%s' \"$ZEMB_TEST_VALUE\" >&" + std::to_string(fd);
    EXPECT_EQ(os2_system(cmd.c_str()), 0);
    close(fd);
    char buf[16] = {0};
    int rfd = open((d.path + "/out").c_str(), O_RDONLY);
    ASSERT_EQ(read(rfd, buf, sizeof buf), 5);
    close(rfd);
    EXPECT_STREQ(buf, "hello");
}

static int withhandler(void *)
{
    // The layer blocks signals in its own threads; the program gets none of that.
    EXCEPTIONREGISTRATIONRECORD reg = {nullptr, nullptr};
    // The handler is registered before the command runs, so the check covers a process in which
    // the layer has done that setup.
    DosSetExceptionHandler(&reg);
    unsetenv("COMSPEC");
    TID tid;
    (void)tid;
    // exit 0 when grep blocks no signal and ignores none of signals 1-31
    // (the C library's own signals 32 and 33 do not count)
    return os2_system("test \"$(grep -cE '^SigBlk:[[:space:]]*0+$|^SigIgn:[[:space:]]*[0-9a-f]{8}[08]0000000$' "
                      "/proc/self/status)\" = 2");
}

TEST(System, ProgramGetsOrdinarySignals)
{
    // The status must show a normal exit with code 0, which the command gives only when grep -c
    // printed 2.
    int status = inchild(withhandler, nullptr, nullptr, 10000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
