// The signal watcher: reads the signal pipe, counts inactivity, releases
// held input, ends the run on a stop request and serves exec requests.
#ifndef ZEMB_HOST_WATCH_H
#define ZEMB_HOST_WATCH_H

#include <cstdint>

#include "os2.h"

#define SIG_INACTIVE 0
#define SIG_SENDBACK 1
#define SIG_STOP 2
#define SIG_EXEC 3

void APIENTRY watchsig(ULONG arg);

// Reads one signal byte from the pipe and acts on it (an exec request is
// read whole and served).  Returns 0, or -1 when the pipe failed or ended.
int handlesignal(HPIPE pipe);

// Reads one counted string into buf (256 bytes) as a terminated text.
// Returns 0, or -1 when the pipe failed or ended before the string was whole.
int getsignalstr(HPIPE pipe, char *buf);

// Serves one exec request after its signal byte; returns 0, or -1 when the
// request could not be read whole (nothing is run then).
int getexecsignal(HPIPE pipe);

// Appends the exec parameters to the program name in progbuffer, one blank
// between: the command line main runs.
void joinexecline(void);

// Replaces every "%P"/"%p"-like token in text by the number's last two
// decimal digits.
void setparamto(char *text, const char *token, int32_t number);
// Replaces every token by the value's first two characters, blank-padded.
void setparamtostr(char *text, const char *token, const char *value);

#endif
