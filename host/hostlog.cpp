#include "hostlog.h"

#include <cstdio>
#include <cstring>

#include "runstate.h"

char *formatstamp(char *buf, const struct tm *t)
{
    // Own tables: the names must be English whatever the locale says.
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    snprintf(buf, 26, "%s %s %02d %02d:%02d:%02d %04d", days[t->tm_wday % 7],
             months[t->tm_mon % 12], t->tm_mday % 100, t->tm_hour % 100, t->tm_min % 100,
             t->tm_sec % 100, (t->tm_year + 1900) % 10000);
    return buf;
}

char *timedatestr(char *buf)
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return formatstamp(buf, &t);
}

size_t formatlogline(char *buf, size_t buflen, const char *stamp, const char *node,
                     const char *a, const char *b, const char *c)
{
    int n = snprintf(buf, buflen, "%s Port %s : %s%s%s\r\n", stamp, node, a, b, c);
    if (n < 0)
        return 0;
    if ((size_t)n >= buflen)
        n = (int)buflen - 1; // too long for the buffer: cut, keeping the line end
    // Texts from the DOS side (an exec command line) must not be able to end
    // a line early or forge one: control characters become dots.
    for (int i = 0; i < n - 2; i++)
        if ((unsigned char)buf[i] < 0x20 || buf[i] == 0x7f)
            buf[i] = '.';
    buf[n - 2] = '\r';
    buf[n - 1] = '\n';
    return (size_t)n;
}

void writetolog(const char *a, const char *b, const char *c)
{
    if (!logfilename[0])
        return;
    char stamp[26];
    char line[1024];
    size_t n = formatlogline(line, sizeof line, timedatestr(stamp), nodeno, a, b, c);
    // The line is written with one write of an append-mode file, so lines of
    // other threads and of other nodes sharing the file never mix.
    FILE *f = fopen(logfilename, "ab");
    if (!f)
        return;
    setvbuf(f, nullptr, _IOFBF, sizeof line);
    fwrite(line, 1, n, f);
    fclose(f);
}

ULONG APIENTRY ExceptRoutine(PEXCEPTIONREPORTRECORD report, PEXCEPTIONREGISTRATIONRECORD,
                             PCONTEXTRECORD, PVOID)
{
    const char *logtext = nullptr;
    const char *screen = nullptr;
    switch (report->ExceptionNum) {
    case XCPT_ACCESS_VIOLATION:
    case XCPT_ARRAY_BOUNDS_EXCEEDED:
        logtext = "* Zembhost did an Access Violation";
        screen = "Zembhost: Access Violation\n\r";
        break;
    case XCPT_SIGNAL:
        switch (report->ExceptionInfo[0]) {
        case XCPT_SIGNAL_INTR:
            logtext = "* Zembhost aborted by Ctrl+C";
            screen = "Zembhost: Aborted by Ctrl+C\n\r";
            break;
        case XCPT_SIGNAL_KILLPROC:
            logtext = "* Zembhost-Session killed (Overeye ?" "?, Carrier Lost ?" "?)";
            screen = "Zembhost: Session killed.  \n\r";
            break;
        case XCPT_SIGNAL_BREAK:
            logtext = "* Zembhost-Session aborted by Ctrl+Break";
            screen = "Zembhost: Aborted by Ctrl+Break\n\r";
            break;
        }
        break;
    }
    if (logtext) {
        writetolog(logtext);
        ULONG written;
        DosWrite(2, (PVOID)screen, (ULONG)strlen(screen), &written);
    }
    return XCPT_CONTINUE_SEARCH;
}
