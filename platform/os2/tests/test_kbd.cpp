/*
 * Tests keyboard input in two ways: a table of byte sequences fed straight to os2_kbddecode, and
 * KbdCharIn reading a pseudo-terminal that a forked child uses as standard input. os2_kbddecode
 * returns how many bytes the first key took, with 0 meaning it must wait for more, and fills a
 * KBDKEYINFO with character, scan code and status. The terminal tests also check that the terminal
 * is non-canonical while the layer reads it. They check that canonical mode and echo come back
 * both when the child exits normally and when SIGTERM kills it.
 */
#include "helpers.h"
#include "os2.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

struct keycase {
    const char *bytes;
    // Nonzero says no more bytes will follow, so an unfinished sequence is given up: ESC [ 1 then
    // yields a lone Esc that takes one byte.
    int final;
    int taken;      // bytes the key takes (0: wait for more)
    int status;     // fbStatus
    // Compared only when status is nonzero; a known form with an unknown key is consumed with
    // status 0 and no character.
    int ch, scan;
};

static const int EXT = KBDTRF_FINAL_CHAR_IN | KBDTRF_EXTENDED_CODE;
static const int KEY = KBDTRF_FINAL_CHAR_IN;

TEST(Kbd, DecodeTable)
{
    const keycase cases[] = {
        // plain bytes
        {"a", 0, 1, KEY, 'a', 0},
        {"\r", 0, 1, KEY, 0x0D, 0},
        {"\x7f", 0, 1, KEY, 0x08, 0},
        {"\xe9", 0, 1, KEY, 0xE9, 0},
        // function keys: xterm SS3, vt220 tilde forms, Linux console
        {"\x1bOP", 0, 3, EXT, 0, 0x3B},
        {"\x1bOQ", 0, 3, EXT, 0, 0x3C},
        {"\x1bOR", 0, 3, EXT, 0, 0x3D},
        {"\x1bOS", 0, 3, EXT, 0, 0x3E},
        {"\x1b[11~", 0, 5, EXT, 0, 0x3B},
        {"\x1b[14~", 0, 5, EXT, 0, 0x3E},
        {"\x1b[15~", 0, 5, EXT, 0, 0x3F},
        {"\x1b[17~", 0, 5, EXT, 0, 0x40},
        {"\x1b[18~", 0, 5, EXT, 0, 0x41},
        {"\x1b[19~", 0, 5, EXT, 0, 0x42},
        {"\x1b[20~", 0, 5, EXT, 0, 0x43},
        {"\x1b[21~", 0, 5, EXT, 0, 0x44},
        {"\x1b[23~", 0, 5, EXT, 0, 0x85},
        {"\x1b[24~", 0, 5, EXT, 0, 0x86},
        {"\x1b[[A", 0, 4, EXT, 0, 0x3B},
        {"\x1b[[E", 0, 4, EXT, 0, 0x3F},
        {"\x1b[1;2P", 0, 6, EXT, 0, 0x3B},
        // cursor and editing keys (grey keys: E0h)
        {"\x1b[A", 0, 3, EXT, 0xE0, 0x48},
        {"\x1b[B", 0, 3, EXT, 0xE0, 0x50},
        {"\x1b[C", 0, 3, EXT, 0xE0, 0x4D},
        {"\x1b[D", 0, 3, EXT, 0xE0, 0x4B},
        {"\x1b[H", 0, 3, EXT, 0xE0, 0x47},
        {"\x1b[F", 0, 3, EXT, 0xE0, 0x4F},
        {"\x1bOA", 0, 3, EXT, 0xE0, 0x48},
        {"\x1bOH", 0, 3, EXT, 0xE0, 0x47},
        {"\x1b[1~", 0, 4, EXT, 0xE0, 0x47},
        {"\x1b[2~", 0, 4, EXT, 0xE0, 0x52},
        {"\x1b[3~", 0, 4, EXT, 0xE0, 0x53},
        {"\x1b[4~", 0, 4, EXT, 0xE0, 0x4F},
        {"\x1b[5~", 0, 4, EXT, 0xE0, 0x49},
        {"\x1b[6~", 0, 4, EXT, 0xE0, 0x51},
        {"\x1b[1;5A", 0, 6, EXT, 0xE0, 0x48},
        // the first key only
        {"\x1b[Ax", 0, 3, EXT, 0xE0, 0x48},
        {"ab", 0, 1, KEY, 'a', 0},
        // incomplete: wait, unless nothing more will come
        {"\x1b", 0, 0, 0, 0, 0},
        {"\x1b[", 0, 0, 0, 0, 0},
        {"\x1b[1", 0, 0, 0, 0, 0},
        {"\x1bO", 0, 0, 0, 0, 0},
        {"\x1b[[", 0, 0, 0, 0, 0},
        {"\x1b", 1, 1, KEY, 0x1B, 0},
        {"\x1b[1", 1, 1, KEY, 0x1B, 0},
        // Esc followed by another key: Esc first
        {"\x1bx", 0, 1, KEY, 0x1B, 0},
        // known form, unknown key: taken whole, no key
        {"\x1b[99~", 0, 5, 0, 0, 0},
        {"\x1b[Z", 0, 3, 0, 0, 0},
    };
    for (const keycase &c : cases) {
        KBDKEYINFO k;
        // Filling with 0x55 makes a field the decoder leaves unset show up as wrong instead of as
        // a lucky zero.
        memset(&k, 0x55, sizeof k);
        int n = os2_kbddecode((const unsigned char *)c.bytes, (int)strlen(c.bytes), c.final, &k);
        std::string name;
        for (const char *p = c.bytes; *p; p++)
            name += (*p == 0x1b) ? std::string("ESC") : std::string(1, *p);
        EXPECT_EQ(n, c.taken) << name;
        // Nothing else is compared when no bytes were taken.
        if (n == 0 || c.taken == 0)
            continue;
        EXPECT_EQ(k.fbStatus, c.status) << name;
        if (c.status) {
            EXPECT_EQ(k.chChar, c.ch) << name;
            EXPECT_EQ(k.chScan, c.scan) << name;
        }
    }
}

// KbdCharIn on a real terminal: a pty as standard input of a child.
TEST(Kbd, CharInOnTerminalAndModeRestored)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        close(master);
        KBDKEYINFO k;
        // nothing waits yet: no key, at once
        if (KbdCharIn(&k, IO_NOWAIT, 0) != NO_ERROR || k.fbStatus != 0)
            _exit(3);
        // R tells the parent that the first KbdCharIn has run and left the terminal non-canonical,
        // so typing can start.
        if (write(out[1], "R", 1) != 1)
            _exit(4);
        std::string got;
        long long end = msnow() + 3000;
        int keys = 0;
        // Polls for at most five keys within 3 s, sleeping 10 ms whenever none is ready.
        while (keys < 5 && msnow() < end) {
            if (KbdCharIn(&k, IO_NOWAIT, 0) != NO_ERROR)
                _exit(5);
            if (!(k.fbStatus & (KBDTRF_FINAL_CHAR_IN | KBDTRF_INTERIM_CHAR_IN))) {
                usleep(10000);
                continue;
            }
            char line[32];
            // Each key becomes its character, scan code and status in hex, followed by a space.
            snprintf(line, sizeof line, "%02X%02X%02X ", k.chChar, k.chScan, k.fbStatus);
            got += line;
            keys++;
        }
        if (write(out[1], got.data(), got.size()) < 0)
            _exit(6);
        exit(0);   // atexit gives the terminal its mode back
    }
    close(out[1]);
    char r;
    struct pollfd p = {out[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    ASSERT_EQ(read(out[0], &r, 1), 1);
    const char typed[] = "a\x1bOP\x1b[A\r";
    ASSERT_EQ(write(master, typed, sizeof typed - 1), (ssize_t)(sizeof typed - 1));
    // The pause keeps the lone Esc apart from the earlier bytes, so KbdCharIn has to report it as
    // Esc once nothing follows.
    usleep(200000);
    ASSERT_EQ(write(master, "\x1b", 1), 1);   // a lone Esc
    std::string got;
    char buf[256];
    // Reads until the child exits and its write end closes, or until 5 s pass with nothing.
    for (;;) {
        p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            break;
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, (size_t)n);
    }
    int status;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // a, then F1 as scan 3B with no character, Up as E0 48, Enter as 0D, and the lone Esc as 1B.
    EXPECT_EQ(got, "610040 003B42 E04842 0D0040 1B0040 ");
    struct termios t;
    tcgetattr(slave, &t);
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    close(master);
    close(slave);
    close(out[0]);
}

// Killed while the terminal is raw: the mode comes back all the same.
TEST(Kbd, ModeRestoredWhenKilled)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        KBDKEYINFO k;
        KbdCharIn(&k, IO_NOWAIT, 0);
        if (write(out[1], "R", 1) != 1)
            _exit(4);
        for (;;)
            pause();
    }
    close(out[1]);
    struct pollfd p = {out[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    struct termios t;
    tcgetattr(slave, &t);
    EXPECT_FALSE(t.c_lflag & ICANON);   // raw while it runs
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    tcgetattr(slave, &t);
    // The child died by SIGTERM without running exit, yet canonical mode and echo are back.
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    close(master);
    close(slave);
    close(out[0]);
}
