// Threads: DosCreateThread, DosSuspendThread, DosResumeThread, DosExit.
//
// Suspension works by signal: SIGUSR1 makes the target run a handler that
// waits in sigsuspend until DosResumeThread clears its flag and sends
// SIGUSR2 (blocked at every other moment, so a resume is never lost).  The
// thread is stopped wherever it was; a system call it was blocked in is
// restarted (SA_RESTART) or, for the waits that cannot restart, ends with
// EINTR and is continued by the layer's own loops.
#include "internal.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define SIGSUSPEND SIGUSR1
#define SIGRESUME  SIGUSR2
#define ERROR_NOT_FROZEN 90

enum { MAXTHREADS = 64, FIRSTTID = 2, MINSTACK = 64 * 1024 };

struct threadslot {
    std::atomic<int> used;       // slot taken by a thread that has not ended
    std::atomic<int> suspended;  // the thread must stay stopped
    pthread_t thread;
    sem_t stopped;               // posted when the thread has stopped
    PFNTHREAD fn;
    ULONG param;
};

static threadslot slots[MAXTHREADS];
static thread_local threadslot *myslot;
static pthread_key_t slotkey;
static pthread_once_t once = PTHREAD_ONCE_INIT;

static void waitwhilesuspended(threadslot *s)
{
    sigset_t m;
    pthread_sigmask(SIG_SETMASK, nullptr, &m);
    sigdelset(&m, SIGRESUME);
    while (s->suspended.load()) {
        sigsuspend(&m);
        // Resumed and stopped again before we got to run: say so again.
        if (s->suspended.load())
            sem_post(&s->stopped);
    }
}

static void onsuspend(int)
{
    int saved = errno;
    threadslot *s = myslot;
    if (s && s->suspended.load()) {
        sem_post(&s->stopped);
        waitwhilesuspended(s);
    }
    errno = saved;
}

static void onresume(int)
{
}

// A thread ends (returned, or DosExit(EXIT_THREAD)): free its slot.
static void slotend(void *p)
{
    threadslot *s = (threadslot *)p;
    s->suspended.store(0);
    s->used.store(0);
}

static void setup(void)
{
    for (int i = 0; i < MAXTHREADS; i++)
        sem_init(&slots[i].stopped, 0, 0);
    pthread_key_create(&slotkey, slotend);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = onsuspend;
    sigaction(SIGSUSPEND, &sa, nullptr);
    sa.sa_handler = onresume;
    sigaction(SIGRESUME, &sa, nullptr);
}

void threadsignals(void)
{
    // Asynchronous signals go to the main thread or the layer's signal
    // thread, never to a worker; the resume signal only wakes sigsuspend.
    sigset_t m;
    sigemptyset(&m);
    sigaddset(&m, SIGRESUME);
    sigaddset(&m, SIGINT);
    sigaddset(&m, SIGQUIT);
    sigaddset(&m, SIGTERM);
    sigaddset(&m, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &m, nullptr);
    sigemptyset(&m);
    sigaddset(&m, SIGSUSPEND);
    pthread_sigmask(SIG_UNBLOCK, &m, nullptr);
}

static void *threadmain(void *arg)
{
    threadslot *s = (threadslot *)arg;
    myslot = s;
    pthread_setspecific(slotkey, s);
    threadsignals();
    if (s->suspended.load()) {
        // CREATE_SUSPENDED, or a suspension that came before we could take it
        sem_post(&s->stopped);
        waitwhilesuspended(s);
    }
    s->fn(s->param);
    return nullptr;
}

APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG flag, ULONG cbStack)
{
    if (!ptid || !pfn)
        return ERROR_INVALID_PARAMETER;
    pthread_once(&once, setup);
    threadslot *s = nullptr;
    int i;
    for (i = 0; i < MAXTHREADS; i++) {
        int free = 0;
        if (slots[i].used.compare_exchange_strong(free, 1)) {
            s = &slots[i];
            break;
        }
    }
    if (!s)
        return ERROR_NOT_ENOUGH_MEMORY;   // OS/2 says ERROR_MAX_THRDS_REACHED
    s->fn = pfn;
    s->param = param;
    s->suspended.store((flag & CREATE_SUSPENDED) ? 1 : 0);
    while (sem_trywait(&s->stopped) == 0) {
    }

    size_t stack = cbStack < (ULONG)MINSTACK ? (size_t)MINSTACK : (size_t)cbStack;
    long page = sysconf(_SC_PAGESIZE);
    stack = (stack + page - 1) / page * page;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, stack);
    int r = pthread_create(&s->thread, &attr, threadmain, s);
    pthread_attr_destroy(&attr);
    if (r != 0) {
        s->used.store(0);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *ptid = (TID)(i + FIRSTTID);
    return NO_ERROR;
}

static threadslot *slotof(TID tid)
{
    if (tid < FIRSTTID || tid >= FIRSTTID + MAXTHREADS)
        return nullptr;
    threadslot *s = &slots[tid - FIRSTTID];
    return s->used.load() ? s : nullptr;
}

APIRET DosSuspendThread(TID tid)
{
    pthread_once(&once, setup);
    threadslot *s = slotof(tid);
    if (!s)
        return ERROR_INVALID_THREADID;
    // Nothing posted before this point is about this stop: the thread
    // posts only while it sees the flag set.
    while (sem_trywait(&s->stopped) == 0) {
    }
    int was = 0;
    if (!s->suspended.compare_exchange_strong(was, 1))
        return NO_ERROR;   // already stopped
    if (pthread_kill(s->thread, SIGSUSPEND) != 0) {
        s->suspended.store(0);
        return ERROR_INVALID_THREADID;
    }
    // Return only once it has stopped (or ended meanwhile).
    for (;;) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        ts.tv_nsec += 100 * 1000000;
        if (ts.tv_nsec >= 1000000000) {
            ts.tv_sec++;
            ts.tv_nsec -= 1000000000;
        }
        if (sem_timedwait(&s->stopped, &ts) == 0)
            return NO_ERROR;
        if (!s->used.load())
            return NO_ERROR;
    }
}

APIRET DosResumeThread(TID tid)
{
    pthread_once(&once, setup);
    threadslot *s = slotof(tid);
    if (!s)
        return ERROR_INVALID_THREADID;
    int was = 1;
    if (!s->suspended.compare_exchange_strong(was, 0))
        return ERROR_NOT_FROZEN;
    pthread_kill(s->thread, SIGRESUME);
    return NO_ERROR;
}

void DosExit(ULONG action, ULONG result)
{
    if (action == EXIT_THREAD && myslot)
        pthread_exit(nullptr);
    // The process ends with every thread wherever it is, as on OS/2.
    fflush(stdout);
    kbdrestore();
    _exit((int)(result & 0xFF));
}

APIRET DosSleep(ULONG msec)
{
    if (msec == 0) {
        sched_yield();
        return NO_ERROR;
    }
    struct timespec ts = {(time_t)(msec / 1000), (long)(msec % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return NO_ERROR;
}

APIRET DosError(ULONG)
{
    return NO_ERROR;
}
