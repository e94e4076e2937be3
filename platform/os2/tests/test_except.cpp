/*
 * Checks that signals and a memory fault reach handlers registered with DosSetExceptionHandler.
 * Each case runs in its own child through inchild. The child registers report, which prints the
 * exception number and first info word and then returns the case's answer, and after that raises
 * the signal or faults. With XCPT_CONTINUE_SEARCH the child must die by the original signal; with
 * XCPT_CONTINUE_EXECUTION it prints continued and exits 0. A second test registers two handlers
 * and records the order of their calls as digits.
 */
#include "helpers.h"
#include "os2.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static ULONG answer;   // what the handler returns

static ULONG APIENTRY report(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD,
                             PCONTEXTRECORD, PVOID)
{
    // stdio is fine here: the layer calls handlers from a normal thread
    printf("%08X %u\n", rep->ExceptionNum, rep->ExceptionInfo[0]);
    fflush(stdout);
    return answer;
}

static void spin(ULONG)
{
    for (;;)
        DosSleep(10);
}

struct xcase {
    int signo;           // 0: access violation
    ULONG answer;
    const char *output;
    int endsignal;       // 0: the child goes on and exits 0
};

static int childmain(void *arg)
{
    const xcase *c = (const xcase *)arg;
    struct rlimit nocore = {0, 0};
    // Deaths by SIGQUIT and SIGSEGV would otherwise leave core files.
    setrlimit(RLIMIT_CORE, &nocore);
    answer = c->answer;
    EXCEPTIONREGISTRATIONRECORD reg = {nullptr, report};
    DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION);
    DosSetExceptionHandler(&reg);
    TID tid;
    DosCreateThread(&tid, spin, 0, CREATE_READY, 8192);   // signals must not land there
    // Lets the spinning thread start first, so the process-directed signal has a second thread it
    // could land on.
    DosSleep(50);
    if (c->signo)
        kill(getpid(), c->signo);
    else
        *(volatile int *)nullptr = 1;
    // Gives the handler time to run; a child meant to die is ended during this wait and never
    // prints.
    DosSleep(500);
    printf("continued\n");
    fflush(stdout);
    DosUnsetExceptionHandler(&reg);
    return 0;
}

TEST(Except, SignalsAndFaultsReachTheHandler)
{
    const xcase cases[] = {
        {SIGINT, XCPT_CONTINUE_SEARCH, "C0010003 1\n", SIGINT},
        {SIGQUIT, XCPT_CONTINUE_SEARCH, "C0010003 4\n", SIGQUIT},
        {SIGTERM, XCPT_CONTINUE_SEARCH, "C0010003 3\n", SIGTERM},
        {SIGHUP, XCPT_CONTINUE_SEARCH, "C0010003 3\n", SIGHUP},
        {SIGINT, XCPT_CONTINUE_EXECUTION, "C0010003 1\ncontinued\n", 0},
        {SIGTERM, XCPT_CONTINUE_EXECUTION, "C0010003 3\ncontinued\n", 0},
        {0, XCPT_CONTINUE_SEARCH, "C0000005 2\n", SIGSEGV},
    };
    for (const xcase &c : cases) {
        std::string out;
        int status = inchild(childmain, (void *)&c, &out, 5000);
        EXPECT_EQ(out, c.output) << "signal " << c.signo;
        if (c.endsignal) {
            EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << c.signo;
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), c.endsignal);
            }
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << c.signo;
        }
    }
}

static int calls;
static ULONG APIENTRY outer(PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD,
                            PVOID)
{
    // Each call appends a digit, so inner then outer gives 21.
    calls = calls * 10 + 1;
    return XCPT_CONTINUE_EXECUTION;
}
static ULONG APIENTRY inner(PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD,
                            PVOID)
{
    calls = calls * 10 + 2;
    return XCPT_CONTINUE_SEARCH;
}

static int chainmain(void *)
{
    EXCEPTIONREGISTRATIONRECORD a = {nullptr, outer}, b = {nullptr, inner};
    DosSetExceptionHandler(&a);
    DosSetExceptionHandler(&b);
    kill(getpid(), SIGINT);
    DosSleep(300);
    int first = calls;        // newest first: inner, then outer
    DosUnsetExceptionHandler(&b);
    calls = 0;
    kill(getpid(), SIGINT);
    DosSleep(300);
    printf("%d %d\n", first, calls);
    fflush(stdout);
    return 0;
}

TEST(Except, ChainOrderAndUnset)
{
    std::string out;
    int status = inchild(chainmain, nullptr, &out, 5000);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(out, "21 1\n");
}
