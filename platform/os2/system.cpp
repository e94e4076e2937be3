// Running a command line through the command interpreter.
#include "internal.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

extern char **environ;

// Returns the command's exit code, or 128 plus the signal number when a signal ended it (SIGKILL,
// 9, gives 137), or -1 when cmdline is null or the spawn or the wait fails.
int os2_system(PCSZ cmdline)
{
    if (!cmdline)
        return -1;
    const char *shell = getenv("COMSPEC");
    // An unset or empty COMSPEC falls back to /bin/sh; either way the interpreter gets -c and the
    // whole line as one argument.
    if (!shell || !*shell)
        shell = "/bin/sh";
    char *argv[] = {(char *)shell, (char *)"-c", (char *)cmdline, nullptr};

    // The program starts with ordinary signal handling, whatever the layer
    // does with signals in this process.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, dfl;
    sigemptyset(&none);
    sigemptyset(&dfl);
    static const int reset[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1,
                                SIGUSR2, SIGPIPE, SIGSEGV, SIGBUS};
    for (int s : reset)
        sigaddset(&dfl, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &dfl);
    // Without these flags the spawn ignores the mask and the default set built above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int r = posix_spawnp(&pid, shell, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (r != 0)
        return -1;
    int status;
    // EINTR only means a signal cut the wait short, so the wait is retried; any other error gives
    // -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
