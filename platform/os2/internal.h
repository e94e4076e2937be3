// Shared state of the layer: what it knows about each handle, and small
// helpers used by several calls.  Not part of the public interface.
#ifndef ZEMB_OS2_INTERNAL_H
#define ZEMB_OS2_INTERNAL_H

#include "os2.h"

#include <atomic>
#include <sys/types.h>
#include <termios.h>

// What a descriptor is, as far as the layer is concerned.
enum handlekind {
    KIND_UNKNOWN = 0,  // not looked at yet
    KIND_PLAIN,        // regular file, FIFO, /dev/null ...: plain read/write
    KIND_TTY,          // a COM handle that is a terminal (serial line or pty)
    KIND_SOCKET,       // a COM handle that is a connected socket
    KIND_PIPESERVER,   // server end of a named pipe (DosCreateNPipe)
    KIND_PIPECLIENT,   // client end of a named pipe (DosOpen on \PIPE\...)
    KIND_FILE,         // a file opened with DosOpen
};

// Per-descriptor record.  The fields read by worker threads while the main
// thread may change them are atomic; the rest belong to one thread at a
// time (the one that creates, connects or configures the handle).
struct handle {
    std::atomic<int> kind;
    dev_t dev;                  // identity of a probed descriptor, so a
    ino_t ino;                  // reused descriptor number is seen as new

    // COM handle: read and write behaviour in force
    std::atomic<uint32_t> readms;   // read time-out in ms
    std::atomic<uint32_t> writems;  // write time-out in ms
    std::atomic<int> readmode;      // MODE_READ_TIMEOUT, _WAIT_, _NOWAIT_
    std::atomic<int> writeforever;  // MODE_NO_WRITE_TIMEOUT set
    int dcbknown;               // dcb holds what 53h set or 73h reported
    DCBINFO dcb;
    int haveorig;               // tty: termios state found before we changed it
    struct termios origtios;
    DCBINFO origdcb;            // the block that state was reported as

    // named pipe
    std::atomic<int> nowait;    // NP_NOWAIT state of the handle
    std::atomic<int> pipestate; // NP_STATE_*
    int lockfd;                 // held while this server owns the name
    int inherit;                // children inherit the server handle
    char name[128];             // as given to DosCreateNPipe
    char path[108];             // socket file
};

enum { MAXHANDLES = 1024 };

// The record of a descriptor, or nullptr when it is out of range.
handle *handleof(HFILE h);

// Looks at a descriptor the layer did not create (COM handle, stdio) and
// returns its kind; resets the record when the descriptor is a new one.
// Returns KIND_UNKNOWN when the descriptor is not open.
int probehandle(HFILE h);

// Forgets what the layer knew about a descriptor (it was closed).
void forgethandle(HFILE h);

// Monotonic clock in milliseconds.
uint64_t nowms(void);

// OS/2 return code for an errno value.
APIRET oserror(int err);

// Reading and writing by kind of handle (DosRead and DosWrite dispatch).
APIRET piperead(HFILE h, handle *e, void *buf, ULONG cb, PULONG got);
APIRET pipewrite(HFILE h, handle *e, const void *buf, ULONG cb, PULONG done);
APIRET portread(HFILE h, handle *e, int kind, void *buf, ULONG cb, PULONG got);
APIRET portwrite(HFILE h, handle *e, int kind, const void *buf, ULONG cb, PULONG done);

// Client end of "\PIPE\NAME" (DosOpen on a pipe name).
APIRET pipeopen(PCSZ name, PHFILE ph);
// True when name begins with \PIPE\ (any case).
int ispipename(PCSZ name);
// Ends a pipe handle for DosClose.
APIRET pipeclose(HFILE h, handle *e);

// Drive-letter paths: each part of path after rootlen becomes the name
// that exists in any letter case (DOS names ignore case).
void matchcase(char *path, size_t rootlen);

// Restores the keyboard terminal if KbdCharIn changed it (exit paths).
void kbdrestore(void);

// Sets up suspension signals in a thread the layer starts.
void threadsignals(void);

#endif
