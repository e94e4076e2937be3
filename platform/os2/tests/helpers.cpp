/*
 * Test support: a throwaway directory under /tmp, a millisecond clock, and a runner that forks a
 * child, collects what the child prints, and returns its wait status, killing the child once the
 * deadline passes.
 */
#include "helpers.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

tempdir::tempdir()
{
    char t[] = "/tmp/zemb-os2test-XXXXXX";
    path = mkdtemp(t);
}

tempdir::~tempdir()
{
    std::string cmd = "rm -rf '" + path + "'";
    // The result is only consumed; a failed removal never fails a test.
    if (system(cmd.c_str()) != 0) {
    }
}

long long msnow()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 2 s and 500000000 ns give 2500.
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

int inchild(int (*fn)(void *), void *arg, std::string *output, int timeoutms)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        // _exit hands fn's result back as the exit code without running atexit handlers in the
        // child.
        _exit(fn(arg));
    }
    close(fds[1]);
    std::string out;
    long long end = msnow() + timeoutms;
    for (;;) {
        long long left = end - msnow();
        // Reading stops at the deadline, on a poll timeout or error, or at end of input once the
        // child's write ends are closed.
        if (left <= 0)
            break;
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, (int)left) <= 0)
            break;
        char buf[512];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        // A child still running at the deadline is killed and reaped, so its status then shows
        // SIGKILL.
        if (msnow() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    if (output)
        *output = out;
    return status;
}
