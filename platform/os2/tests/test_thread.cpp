/*
 * Tests the thread layer. It covers DosCreateThread with a parameter and CREATE_SUSPENDED, and
 * suspending and resuming a spinning thread and threads blocked in DosRead. It also checks that
 * unknown ids are refused and that DosExit ends either one thread or the whole process. Worker
 * functions report only through the atomics and readfd below, so a test resets any of them that an
 * earlier test may have changed.
 */
#include "helpers.h"
#include "os2.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

// Grows only while a busy thread runs, so an unchanged value across a sleep shows that the thread
// is stopped.
static std::atomic<long> counter{0};
static std::atomic<int> readdone{0};
static std::atomic<int> readbyte{0};
static int readfd = -1;

static void busy(ULONG)
{
    for (;;)
        counter.fetch_add(1);
}

static void reader(ULONG)
{
    char b = 0;
    ULONG got = 0;
    DosRead((HFILE)readfd, &b, 1, &got);   // a plain blocking read
    // -1 when no byte was read, so a failed read can never match 'R'.
    readbyte.store(got == 1 ? (unsigned char)b : -1);
    readdone.store(1);
}

TEST(Thread, SuspendResumeBusyThread)
{
    TID tid;
    ASSERT_EQ(DosCreateThread(&tid, busy, 0, CREATE_READY, 8192), (APIRET)NO_ERROR);
    // Ids are the slot index plus FIRSTTID (2).
    EXPECT_GE(tid, 2u);
    DosSleep(50);
    ASSERT_EQ(DosSuspendThread(tid), (APIRET)NO_ERROR);
    long a = counter.load();
    DosSleep(150);
    EXPECT_EQ(counter.load(), a) << "a suspended thread ran on";
    ASSERT_EQ(DosResumeThread(tid), (APIRET)NO_ERROR);
    DosSleep(50);
    EXPECT_GT(counter.load(), a);
    // suspending twice is one suspension; resuming a running thread fails
    ASSERT_EQ(DosSuspendThread(tid), (APIRET)NO_ERROR);
    ASSERT_EQ(DosSuspendThread(tid), (APIRET)NO_ERROR);
    ASSERT_EQ(DosResumeThread(tid), (APIRET)NO_ERROR);
    EXPECT_NE(DosResumeThread(tid), (APIRET)NO_ERROR);
    // back-to-back stops and starts never lose one
    for (int i = 0; i < 500; i++) {
        ASSERT_EQ(DosSuspendThread(tid), (APIRET)NO_ERROR);
        long b = counter.load();
        // Every 50th round waits 5 ms and checks that the counter held still, showing that
        // DosSuspendThread returned only after the thread had stopped.
        if (i % 50 == 0) {
            DosSleep(5);
            ASSERT_EQ(counter.load(), b);
        }
        ASSERT_EQ(DosResumeThread(tid), (APIRET)NO_ERROR);
    }
    long c = counter.load();
    DosSleep(50);
    EXPECT_GT(counter.load(), c);
}

// A thread blocked in DosRead on a plain pipe, on a named pipe and on a
// socket COM handle in wait-for-something mode.
TEST(Thread, SuspendedReadCompletesOnlyAfterResume)
{
    tempdir dir;
    setenv("ZEMB_PIPEDIR", dir.path.c_str(), 1);
    for (int kind = 0; kind < 3; kind++) {
        int wr = -1;
        if (kind == 0) {
            int p[2];
            ASSERT_EQ(pipe(p), 0);
            readfd = p[0];
            wr = p[1];
        } else if (kind == 1) {
            HPIPE s;
            // Created in no-wait mode with the client opened before DosConnectNPipe, then switched
            // to wait mode so the reader's DosRead blocks.
            ASSERT_EQ(DosCreateNPipe("\\PIPE\\T", &s, NP_ACCESS_DUPLEX, NP_NOWAIT | 0xFF, 4001,
                                     4001, 0), (APIRET)NO_ERROR);
            HFILE c;
            ULONG action;
            ASSERT_EQ(DosOpen("\\PIPE\\T", &c, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                              OPEN_ACCESS_READWRITE, nullptr), (APIRET)NO_ERROR);
            ASSERT_EQ(DosConnectNPipe(s), (APIRET)NO_ERROR);
            DosSetNPHState(s, NP_WAIT);
            readfd = (int)s;
            wr = (int)c;
        } else {
            int sv[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            DCBINFO d;
            ULONG len = sizeof d;
            DosDevIOCtl(sv[0], IOCTL_ASYNC, ASYNC_GETDCBINFO, nullptr, 0, nullptr, &d, len, &len);
            // Wait mode with a 1000 time-out keeps the reader blocked far longer than the test
            // needs.
            d.usReadTimeout = 1000;
            d.fbTimeout = (BYTE)((d.fbTimeout & 0xF9) | MODE_WAIT_READ_TIMEOUT);
            DosDevIOCtl(sv[0], IOCTL_ASYNC, ASYNC_SETDCBINFO, &d, len, &len, nullptr, 0, nullptr);
            readfd = sv[0];
            wr = sv[1];
        }
        readdone.store(0);
        readbyte.store(0);
        TID tid;
        ASSERT_EQ(DosCreateThread(&tid, reader, 0, CREATE_READY, 8192), (APIRET)NO_ERROR);
        // Gives the reader time to enter its blocking DosRead, so the suspension lands in a call
        // in progress.
        DosSleep(100);
        ASSERT_EQ(DosSuspendThread(tid), (APIRET)NO_ERROR);
        ASSERT_EQ(write(wr, "R", 1), 1);
        // The byte is already waiting; 200 ms gives a thread that wrongly kept running time to
        // finish its read.
        DosSleep(200);
        EXPECT_EQ(readdone.load(), 0) << "kind " << kind << ": a suspended thread finished its read";
        ASSERT_EQ(DosResumeThread(tid), (APIRET)NO_ERROR);
        long long end = msnow() + 2000;
        while (!readdone.load() && msnow() < end)
            DosSleep(10);
        EXPECT_EQ(readdone.load(), 1) << "kind " << kind;
        EXPECT_EQ(readbyte.load(), 'R') << "kind " << kind;
        DosClose(readfd);
        DosClose(wr);
    }
}

static std::atomic<int> started{0};
static void marker(ULONG param)
{
    started.store((int)param);
}

TEST(Thread, CreateSuspendedAndParameter)
{
    TID tid;
    // 42 must arrive as the thread's parameter, and started staying 0 shows the thread did not run
    // before DosResumeThread.
    ASSERT_EQ(DosCreateThread(&tid, marker, 42, CREATE_SUSPENDED, 8192), (APIRET)NO_ERROR);
    DosSleep(100);
    EXPECT_EQ(started.load(), 0);
    ASSERT_EQ(DosResumeThread(tid), (APIRET)NO_ERROR);
    long long end = msnow() + 2000;
    while (!started.load() && msnow() < end)
        DosSleep(10);
    EXPECT_EQ(started.load(), 42);
}

TEST(Thread, UnknownThreadIds)
{
    // 0 is below the first id, 1000 is past the last, and 5 is in range but must name no live
    // thread at this point.
    EXPECT_EQ(DosSuspendThread(0), (APIRET)ERROR_INVALID_THREADID);
    EXPECT_EQ(DosSuspendThread(1000), (APIRET)ERROR_INVALID_THREADID);
    EXPECT_EQ(DosResumeThread(5), (APIRET)ERROR_INVALID_THREADID);
}

static int exitwithbusythreads(void *)
{
    TID tid;
    DosCreateThread(&tid, busy, 0, CREATE_READY, 8192);
    DosCreateThread(&tid, busy, 0, CREATE_READY, 8192);
    DosSleep(50);
    printf("unflushed text\n");   // DosExit flushes standard output first
    DosExit(EXIT_PROCESS, 7);
    return 99;
}

TEST(Thread, ExitProcessEndsAllThreads)
{
    std::string out;
    // Exit code 7 and the captured line show that DosExit ended the process despite two spinning
    // threads and flushed stdout; the 99 return is never reached.
    int status = inchild(exitwithbusythreads, nullptr, &out, 5000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(out, "unflushed text\n");
}

static void threadexit(ULONG)
{
    DosExit(EXIT_THREAD, 0);
    started.store(-1);   // never reached
}

TEST(Thread, ExitThreadEndsOnlyTheThread)
{
    TID tid;
    // CreateSuspendedAndParameter leaves 42 in started.
    started.store(0);
    ASSERT_EQ(DosCreateThread(&tid, threadexit, 0, CREATE_READY, 8192), (APIRET)NO_ERROR);
    DosSleep(100);
    EXPECT_EQ(started.load(), 0);
    // The thread-key destructor frees the ended thread's slot, so its id no longer names a thread.
    EXPECT_EQ(DosSuspendThread(tid), (APIRET)ERROR_INVALID_THREADID);   // it has ended
}

TEST(Thread, SleepSleeps)
{
    long long t0 = msnow();
    DosSleep(120);
    long long ms = msnow() - t0;
    EXPECT_GE(ms, 115);
    EXPECT_LT(ms, 1000);
    // DosError ignores its argument and always returns NO_ERROR.
    EXPECT_EQ(DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION), (APIRET)NO_ERROR);
}
