// The host log (one line per event, shared by all nodes) and the handler
// that reports fatal events before the process ends.
#ifndef ZEMB_HOST_HOSTLOG_H
#define ZEMB_HOST_HOSTLOG_H

#include <cstddef>
#include <ctime>

#include "os2.h"

// Lead bytes that sort the log lines (code page 437 box characters).
#define LEAD_START "\xD5\xCD"
#define LEAD_EVENT "\xB3"
#define LEAD_END "\xD4\xCD"

// "Www Mmm dd hh:mm:ss yyyy" for the given time; buf holds at least 26 bytes.
char *formatstamp(char *buf, const struct tm *t);
// The same for now, local time.
char *timedatestr(char *buf);

// Builds one whole log line, CR LF included, into buf; returns its length.
size_t formatlogline(char *buf, size_t buflen, const char *stamp, const char *node,
                     const char *a, const char *b, const char *c);

// Appends one line "<stamp> Port <node> : <a><b><c>" to the log file.
// Opens and closes the file for every line; a failure loses the line only.
void writetolog(const char *a, const char *b = "", const char *c = "");

ULONG APIENTRY ExceptRoutine(PEXCEPTIONREPORTRECORD report,
                             PEXCEPTIONREGISTRATIONRECORD registration,
                             PCONTEXTRECORD context, PVOID dispatcher);

#endif
