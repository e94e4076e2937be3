// The session link: the node's two named pipes and the flag files.
#ifndef ZEMB_HOST_LINK_H
#define ZEMB_HOST_LINK_H

#include "os2.h"

// Creates the named pipe, waits for the DOS side to open it and makes it
// blocking.  Returns 1 when connected, 0 on a time-out (reported).
int initpipe(const char *name, HPIPE *handle);

// Writes a counted string: one length byte, then the text (at most 255 bytes).
void send_string(HPIPE pipe, const char *text);

// Creates (or cuts to empty) a file; returns 0 on success.
int create_file(const char *path);
// Deletes a flag file; failures are ignored.
void deleteflag(const char *path);
// Moves the flag file from its idle name to its data name; failures ignored.
void flaginput(void);

#endif
