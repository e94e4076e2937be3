/*
 * Exercises the file calls against a temporary directory that ZEMB_DRIVE_F maps drive F: onto.
 * Each test sets the mapping itself because setenv changes the whole process, and an earlier
 * test's value stays behind. The tests check which action DosOpen reports and that DosMove never
 * overwrites and fails for a missing source. They also check that DosDelete of a missing file
 * gives ERROR_FILE_NOT_FOUND, that an unmapped drive gives ERROR_PATH_NOT_FOUND, and that existing
 * names match in any case.
 */
#include "helpers.h"
#include "os2.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static bool exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

TEST(Files, CreateTruncateMoveDelete)
{
    tempdir d;
    setenv("ZEMB_DRIVE_F", d.path.c_str(), 1);
    HFILE h;
    ULONG action;
    ULONG n;
    // create new, write
    ASSERT_EQ(DosOpen("F:\\ZEMBNOPE.01", &h, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr), (APIRET)NO_ERROR);
    // With no file there yet, CREATE_IF_NEW reports FILE_CREATED; the same flags on the next open
    // report FILE_TRUNCATED.
    EXPECT_EQ(action, (ULONG)FILE_CREATED);
    ASSERT_EQ(DosWrite(h, "abc", 3, &n), (APIRET)NO_ERROR);
    EXPECT_EQ(n, 3u);
    ASSERT_EQ(DosClose(h), (APIRET)NO_ERROR);
    // replace: cut to empty
    ASSERT_EQ(DosOpen("F:\\ZEMBNOPE.01", &h, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr), (APIRET)NO_ERROR);
    EXPECT_EQ(action, (ULONG)FILE_TRUNCATED);
    DosClose(h);
    struct stat st;
    ASSERT_EQ(stat((d.path + "/ZEMBNOPE.01").c_str(), &st), 0);
    // The three bytes written before are gone.
    EXPECT_EQ(st.st_size, 0);
    // open existing only: a missing file fails
    EXPECT_NE(DosOpen("F:\\MISSING", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY, nullptr), (APIRET)NO_ERROR);
    // rename both ways, as the flag-file handshake does
    ASSERT_EQ(DosMove("F:\\ZEMBNOPE.01", "F:\\ZEMBDATA.01"), (APIRET)NO_ERROR);
    EXPECT_TRUE(exists(d.path + "/ZEMBDATA.01"));
    EXPECT_FALSE(exists(d.path + "/ZEMBNOPE.01"));
    // The source no longer exists, so this move must fail.
    EXPECT_NE(DosMove("F:\\ZEMBNOPE.01", "F:\\ZEMBDATA.01"), (APIRET)NO_ERROR);
    ASSERT_EQ(DosMove("F:\\ZEMBDATA.01", "F:\\ZEMBNOPE.01"), (APIRET)NO_ERROR);
    // delete; deleting again fails
    EXPECT_EQ(DosDelete("F:\\ZEMBNOPE.01"), (APIRET)NO_ERROR);
    EXPECT_FALSE(exists(d.path + "/ZEMBNOPE.01"));
    EXPECT_EQ(DosDelete("F:\\ZEMBNOPE.01"), (APIRET)ERROR_FILE_NOT_FOUND);
}

TEST(Files, MoveDoesNotReplace)
{
    tempdir d;
    setenv("ZEMB_DRIVE_F", d.path.c_str(), 1);
    HFILE h;
    ULONG action;
    for (const char *name : {"F:\\A", "F:\\B"}) {
        ASSERT_EQ(DosOpen(name, &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                          OPEN_ACCESS_WRITEONLY, nullptr), (APIRET)NO_ERROR);
        DosClose(h);
    }
    // B already exists, so the move is refused and A stays where it was.
    EXPECT_EQ(DosMove("F:\\A", "F:\\B"), (APIRET)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(exists(d.path + "/A"));
}

TEST(Files, UnmappedDriveFails)
{
    // Cleared here so that no value from the environment can map Z:.
    unsetenv("ZEMB_DRIVE_Z");
    HFILE h;
    ULONG action;
    EXPECT_EQ(DosOpen("Z:\\X", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                      OPEN_ACCESS_WRITEONLY, nullptr), (APIRET)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosDelete("Z:\\X"), (APIRET)ERROR_PATH_NOT_FOUND);
}

TEST(Files, RelativePathWithBackslashes)
{
    tempdir d;
    ASSERT_EQ(mkdir((d.path + "/sub").c_str(), 0700), 0);
    // A Unix directory followed by backslash-separated parts; the backslashes turn into slashes
    // and the file lands in sub.
    std::string os2 = d.path + "\\sub\\F.TXT";
    HFILE h;
    ULONG action;
    ASSERT_EQ(DosOpen(os2.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                      OPEN_ACCESS_READWRITE, nullptr), (APIRET)NO_ERROR);
    DosClose(h);
    EXPECT_TRUE(exists(d.path + "/sub/F.TXT"));
}

// The DOS session names files in upper case; OS/2 paths ignore case too.
TEST(Files, DriveLetterPathsIgnoreCase)
{
    tempdir d;
    setenv("ZEMB_DRIVE_F", d.path.c_str(), 1);
    ASSERT_EQ(mkdir((d.path + "/FLAGS").c_str(), 0700), 0);
    HFILE h;
    ULONG action;
    // made by the DOS side in upper case, renamed by the host in its own case
    FILE *f = fopen((d.path + "/FLAGS/ZEMBNOPE.A1").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The lower-case directory and extension still find FLAGS and ZEMBNOPE.A1, and the renamed
    // file takes its new name exactly as written, ZEMBDATA.a1.
    ASSERT_EQ(DosMove("F:\\flags\\ZEMBNOPE.a1", "F:\\flags\\ZEMBDATA.a1"), (APIRET)NO_ERROR);
    EXPECT_FALSE(exists(d.path + "/FLAGS/ZEMBNOPE.A1"));
    EXPECT_TRUE(exists(d.path + "/FLAGS/ZEMBDATA.a1"));
    // an existing file in another case is that file, never a twin
    ASSERT_EQ(DosOpen("F:\\FLAGS\\zembdata.A1", &h, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_ACCESS_WRITEONLY, nullptr), (APIRET)NO_ERROR);
    // The open matched ZEMBDATA.a1 despite the different case, so it truncated that file instead
    // of creating zembdata.A1.
    EXPECT_EQ(action, (ULONG)FILE_TRUNCATED);
    DosClose(h);
    EXPECT_FALSE(exists(d.path + "/FLAGS/zembdata.A1"));
    // a new file keeps the case it was given
    ASSERT_EQ(DosOpen("F:\\Flags\\New.Txt", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                      OPEN_ACCESS_WRITEONLY, nullptr), (APIRET)NO_ERROR);
    DosClose(h);
    // Flags resolves to the existing FLAGS directory, while New.Txt is created in the case given.
    EXPECT_TRUE(exists(d.path + "/FLAGS/New.Txt"));
    // A lower-case drive letter maps the same as F.
    EXPECT_EQ(DosDelete("f:\\FLAGS\\zembdata.a1"), (APIRET)NO_ERROR);
    EXPECT_FALSE(exists(d.path + "/FLAGS/ZEMBDATA.a1"));
}
