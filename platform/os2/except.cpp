// Exception handlers: signals reported to OS/2-style handler chains.
//
// Ctrl+C, Ctrl+Break and kill arrive as asynchronous signals.  They are
// blocked in every thread and taken by a signal thread of the layer with
// sigwait, which calls the main thread's chain in a normal thread context.
// Access violations run the faulting thread's own chain in its signal
// handler.  When no handler takes the event, the process ends the way the
// signal's default action ends it.
#include "internal.h"

#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#define END_OF_CHAIN ((PEXCEPTIONREGISTRATIONRECORD)-1)

static thread_local PEXCEPTIONREGISTRATIONRECORD chainhead;
static std::atomic<PEXCEPTIONREGISTRATIONRECORD *> mainchain{nullptr};
static pthread_once_t faultonce = PTHREAD_ONCE_INIT;
static pthread_once_t signalonce = PTHREAD_ONCE_INIT;

static const int asyncsignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

static ULONG dispatch(PEXCEPTIONREGISTRATIONRECORD head, PEXCEPTIONREPORTRECORD rep, int signo)
{
    CONTEXTRECORD ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.signo = (ULONG)signo;
    for (PEXCEPTIONREGISTRATIONRECORD r = head; r && r != END_OF_CHAIN; r = r->prev_structure) {
        if (!r->ExceptionHandler)
            continue;
        ULONG d = r->ExceptionHandler(rep, r, &ctx, nullptr);
        if (d == XCPT_CONTINUE_EXECUTION)
            return d;
    }
    return XCPT_CONTINUE_SEARCH;
}

// Nobody took the event: end as the system would.
static void enddefault(int signo)
{
    kbdrestore();
    signal(signo, SIG_DFL);
    sigset_t m;
    sigemptyset(&m);
    sigaddset(&m, signo);
    pthread_sigmask(SIG_UNBLOCK, &m, nullptr);
    raise(signo);
    _exit(128 + signo);
}

static void *signalthread(void *)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : asyncsignals)
        sigaddset(&set, s);
    for (;;) {
        int signo;
        if (sigwait(&set, &signo) != 0)
            continue;
        EXCEPTIONREPORTRECORD rep;
        memset(&rep, 0, sizeof rep);
        rep.ExceptionNum = XCPT_SIGNAL;
        rep.cParameters = 1;
        rep.ExceptionInfo[0] = signo == SIGINT    ? XCPT_SIGNAL_INTR
                               : signo == SIGQUIT ? XCPT_SIGNAL_BREAK
                                                  : XCPT_SIGNAL_KILLPROC;
        PEXCEPTIONREGISTRATIONRECORD *chain = mainchain.load();
        ULONG d = dispatch(chain ? *chain : nullptr, &rep, signo);
        if (d != XCPT_CONTINUE_EXECUTION)
            enddefault(signo);
    }
    return nullptr;
}

static void onfault(int signo, siginfo_t *si, void *uc)
{
    EXCEPTIONREPORTRECORD rep;
    memset(&rep, 0, sizeof rep);
    rep.ExceptionNum = XCPT_ACCESS_VIOLATION;
    rep.cParameters = 2;
    rep.ExceptionInfo[0] = XCPT_UNKNOWN_ACCESS;
    rep.ExceptionInfo[1] = (ULONG)(uintptr_t)si->si_addr;
#if defined(__x86_64__)
    const ucontext_t *u = (const ucontext_t *)uc;
    rep.ExceptionAddress = (PVOID)u->uc_mcontext.gregs[REG_RIP];
    if (signo == SIGSEGV)
        rep.ExceptionInfo[0] = (u->uc_mcontext.gregs[REG_ERR] & 2) ? XCPT_WRITE_ACCESS
                                                                   : XCPT_READ_ACCESS;
#else
    (void)uc;
#endif
    if (dispatch(chainhead, &rep, signo) == XCPT_CONTINUE_EXECUTION)
        return;
    kbdrestore();
    signal(signo, SIG_DFL);
    raise(signo);   // pending until we return, then the default action
}

static void setupfaults(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sa.sa_sigaction = onfault;
    sigaction(SIGSEGV, &sa, nullptr);
    sigaction(SIGBUS, &sa, nullptr);
}

static void setupsignals(void)
{
    sigset_t m;
    sigemptyset(&m);
    for (int s : asyncsignals)
        sigaddset(&m, s);
    pthread_sigmask(SIG_BLOCK, &m, nullptr);
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&t, &attr, signalthread, nullptr);
    pthread_attr_destroy(&attr);
}

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec)
{
    if (!pERegRec)
        return ERROR_INVALID_PARAMETER;
    pERegRec->prev_structure = chainhead ? chainhead : END_OF_CHAIN;
    chainhead = pERegRec;
    pthread_once(&faultonce, setupfaults);
    if (syscall(SYS_gettid) == getpid()) {
        // The main thread: it receives the asynchronous signals, and gets
        // a stack of its own for faults so that a stack overflow reports too.
        static char altstack[64 * 1024];
        stack_t ss;
        memset(&ss, 0, sizeof ss);
        ss.ss_sp = altstack;
        ss.ss_size = sizeof altstack;
        sigaltstack(&ss, nullptr);
        mainchain.store(&chainhead);
        pthread_once(&signalonce, setupsignals);
    }
    return NO_ERROR;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec)
{
    if (!pERegRec)
        return ERROR_INVALID_PARAMETER;
    PEXCEPTIONREGISTRATIONRECORD *link = &chainhead;
    while (*link && *link != END_OF_CHAIN) {
        if (*link == pERegRec) {
            *link = pERegRec->prev_structure == END_OF_CHAIN ? nullptr
                                                             : pERegRec->prev_structure;
            return NO_ERROR;
        }
        link = &(*link)->prev_structure;
    }
    return ERROR_INVALID_PARAMETER;
}
