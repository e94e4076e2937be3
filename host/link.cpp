#include "link.h"

#include <cstdio>
#include <cstring>

#include "hostlog.h"
#include "runstate.h"

// Reports a client that was turned away because another user ran it.
static void logrefused(PCSZ pipename, ULONG uid, ULONG pid)
{
    char who[80];
    snprintf(who, sizeof who, " (user %lu, process %lu)", (unsigned long)uid, (unsigned long)pid);
    printf("Refused client of another user on Pipe %s%s\n", pipename, who);
    fflush(stdout);
    writetolog("* Refused client of another user on Pipe ", pipename, who);
}

int initpipe(const char *name, HPIPE *handle)
{
    int32_t budget = connecttimeout;
    os2_setrefusehook(logrefused);
    // The pipes are not handed to the programs of exec requests: such a
    // program has no business with the DOS side's link, and while it held
    // them the DOS side could not see the link go when the host dies.
    while (DosCreateNPipe((PSZ)name, handle, NP_ACCESS_DUPLEX | NP_NOINHERIT,
                          NP_NOWAIT | NP_TYPE_BYTE | NP_READMODE_BYTE | 0xFF, 4001, 4001, 0) != 0) {
        DosSleep(300);
        budget -= 300;
        if (budget <= 0) {
            writetolog("* Timeout-Error creating Pipe ", name);
            printf("Timeout-Error creating Pipe %s\n", name);
            fflush(stdout);
            return 0;
        }
    }
    budget = connecttimeout;
    while (DosConnectNPipe(*handle) != 0) {
        DosSleep(200);
        budget -= 200;
        if (budget <= 0) {
            writetolog("* Timeout-Error connecting Pipe ", name);
            printf("Timeout-Error connecting Pipe %s\n", name);
            fflush(stdout);
            return 0;
        }
    }
    DosSetNPHState(*handle, NP_WAIT | NP_READMODE_BYTE);
    char text[160];
    snprintf(text, sizeof text, " Pipe %s", name);
    writetolog(LEAD_EVENT, text, " connected");
    printf("Pipe %s connected\n", name);
    fflush(stdout);
    return 1;
}

void send_string(HPIPE pipe, const char *text)
{
    unsigned char buf[256];
    size_t n = strlen(text);
    if (n > 255)
        n = 255;
    buf[0] = (unsigned char)n;
    memcpy(buf + 1, text, n);
    ULONG written;
    DosWrite(pipe, buf, (ULONG)(n + 1), &written);
}

int create_file(const char *path)
{
    HFILE f;
    ULONG action;
    APIRET rc = DosOpen((PSZ)path, &f, &action, 0, FILE_NORMAL,
                        OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                        OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr);
    if (rc != 0)
        return 1;
    DosClose(f);
    return 0;
}

void deleteflag(const char *path)
{
    DosDelete((PSZ)path);
}

void flaginput(void)
{
    DosMove((PSZ)flagnope, (PSZ)flagdata);
}
