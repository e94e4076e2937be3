/*
 * Checks os2_translatepath, which turns an OS/2 path into a Unix one. Backslashes become slashes,
 * and a drive letter is replaced by its ZEMB_DRIVE_ directory joined with a slash. A letter with
 * no such variable gives ERROR_PATH_NOT_FOUND.
 */
#include "os2.h"

#include <gtest/gtest.h>
#include <stdlib.h>

struct pathcase {
    const char *os2;
    const char *want;   // nullptr: fails with rc
    APIRET rc;
};

TEST(Path, Translation)
{
    setenv("ZEMB_DRIVE_C", "/srv/bbs", 1);
    setenv("ZEMB_DRIVE_F", "/var/flags/", 1);
    unsetenv("ZEMB_DRIVE_Q");
    // A trailing slash in a drive's directory is kept, giving // for F:, and 1: is not a drive
    // letter, so it passes through unchanged.
    const pathcase cases[] = {
        {"C:\\FLAGS\\ZEMBDATA.01", "/srv/bbs/FLAGS/ZEMBDATA.01", NO_ERROR},
        {"c:\\flags\\x", "/srv/bbs/flags/x", NO_ERROR},
        {"C:\\", "/srv/bbs/", NO_ERROR},
        {"C:", "/srv/bbs/", NO_ERROR},
        {"C:NAME", "/srv/bbs/NAME", NO_ERROR},
        {"F:\\ZEMBNOPE.7", "/var/flags//ZEMBNOPE.7", NO_ERROR},
        {"Q:\\X", nullptr, ERROR_PATH_NOT_FOUND},
        {"flags\\ZEMBDATA.01", "flags/ZEMBDATA.01", NO_ERROR},
        {"\\abs\\path", "/abs/path", NO_ERROR},
        {"ZEMBHOST.LOG", "ZEMBHOST.LOG", NO_ERROR},
        {"", "", NO_ERROR},
        {"1:\\x", "1:/x", NO_ERROR},
    };
    for (const pathcase &c : cases) {
        char out[256];
        APIRET rc = os2_translatepath(c.os2, out, sizeof out);
        EXPECT_EQ(rc, c.rc) << c.os2;
        if (c.want && rc == NO_ERROR) {
            EXPECT_STREQ(out, c.want) << c.os2;
        }
    }
}

TEST(Path, TooLongForBuffer)
{
    setenv("ZEMB_DRIVE_C", "/srv/bbs", 1);
    char out[12];
    // out holds 11 characters plus the NUL: 12 letters fail, 11 fit, and C:\ABCDEFGH becomes 17
    // characters.
    EXPECT_EQ(os2_translatepath("C:\\ABCDEFGH", out, sizeof out), (APIRET)ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(os2_translatepath("abcdefghijkl", out, sizeof out), (APIRET)ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(os2_translatepath("abcdefghijk", out, sizeof out), (APIRET)NO_ERROR);
}
