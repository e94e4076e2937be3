/*
 * os2.h - the OS/2 control-program, keyboard and file calls the host uses,
 * given on POSIX.
 *
 * Names, types, constants and return codes are OS/2's (0 = success).  Handles
 * are POSIX file descriptors.  What each call does here, where it differs
 * from OS/2, and the few functions of our own (prefix os2_) are described
 * next to each declaration.
 *
 * Settings of this layer (environment):
 *   ZEMB_PIPEDIR   directory of the named pipes (default /tmp/zemb-<uid>)
 *   ZEMB_DRIVE_X   directory that stands for drive X: in OS/2 paths
 *   COMSPEC        command interpreter for os2_system (default /bin/sh)
 */
#ifndef ZEMB_OS2_H
#define ZEMB_OS2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types: OS/2 widths (ULONG is 32 bits, as on OS/2) ---- */
typedef uint32_t ULONG;
typedef ULONG *PULONG;
typedef int32_t LONG;
typedef LONG *PLONG;
typedef uint16_t USHORT;
typedef USHORT *PUSHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef UCHAR *PUCHAR;
typedef BYTE *PBYTE;
typedef char CHAR;
typedef char *PCHAR;
typedef char *PSZ;
typedef const char *PCSZ;
typedef void VOID;
typedef void *PVOID;
typedef ULONG BOOL32;

typedef ULONG APIRET;
typedef ULONG HFILE;
typedef HFILE *PHFILE;
typedef ULONG HPIPE;
typedef HPIPE *PHPIPE;
typedef ULONG TID;
typedef TID *PTID;
typedef USHORT HKBD;

#define APIENTRY

/* ---- Return codes ---- */
#define NO_ERROR                   0
#define ERROR_INVALID_FUNCTION     1
#define ERROR_FILE_NOT_FOUND       2
#define ERROR_PATH_NOT_FOUND       3
#define ERROR_TOO_MANY_OPEN_FILES  4
#define ERROR_ACCESS_DENIED        5
#define ERROR_INVALID_HANDLE       6
#define ERROR_NOT_ENOUGH_MEMORY    8
#define ERROR_WRITE_FAULT          29
#define ERROR_READ_FAULT           30
#define ERROR_GEN_FAILURE          31
#define ERROR_SHARING_VIOLATION    32
#define ERROR_NOT_SUPPORTED        50
#define ERROR_FILE_EXISTS          80
#define ERROR_INVALID_PARAMETER    87
#define ERROR_INTERRUPT            95
#define ERROR_BROKEN_PIPE          109
#define ERROR_OPEN_FAILED          110
#define ERROR_INVALID_CATEGORY     117
#define ERROR_INVALID_NAME         123
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_BAD_PIPE             230
#define ERROR_PIPE_BUSY            231
#define ERROR_NO_DATA              232
#define ERROR_PIPE_NOT_CONNECTED   233
#define ERROR_INVALID_THREADID     309
#define ERROR_TIMEOUT              640
#define ERROR_KBD_NOT_AVAILABLE    373   /* no terminal to read keys from */

/* ---- Named pipes ---- */
#define NP_ACCESS_INBOUND       0x0000
#define NP_ACCESS_OUTBOUND      0x0001
#define NP_ACCESS_DUPLEX        0x0002
#define NP_NOINHERIT            0x0080
#define NP_NOWRITEBEHIND        0x4000
#define NP_WAIT                 0x0000
#define NP_NOWAIT               0x8000
#define NP_TYPE_BYTE            0x0000
#define NP_TYPE_MESSAGE         0x0400
#define NP_READMODE_BYTE        0x0000
#define NP_READMODE_MESSAGE     0x0100
#define NP_UNLIMITED_INSTANCES  0x00FF

#define NP_STATE_DISCONNECTED   1
#define NP_STATE_LISTENING      2
#define NP_STATE_CONNECTED      3
#define NP_STATE_CLOSING        4

/*
 * A pipe "\PIPE\NAME" is the Unix-domain stream socket NAME (upper-cased)
 * in the pipe directory.  The directory is created mode 0700; one owned by
 * another user, or that group or others may enter, is refused (the call
 * fails with ERROR_ACCESS_DENIED and the reason is printed once on stderr).
 * NAME may not hold '/', '\' or control characters, nor begin with '.'.
 *
 * DosCreateNPipe binds and listens, removing a stale socket file first; it
 * fails with ERROR_PIPE_BUSY while another live server holds the name.
 * Open mode and buffer sizes are accepted; pipe mode NP_NOWAIT makes
 * DosConnectNPipe (and reads/writes) non-blocking.
 *
 * DosConnectNPipe accepts one client.  Non-blocking: ERROR_PIPE_NOT_CONNECTED
 * while no client has come.  A client of another user (SO_PEERCRED) is
 * closed at once and reported through the refusal hook below; the call then
 * goes on as if it had not come.  While a client is connected no other
 * client can connect (it is refused by the system).
 *
 * DosRead on a connected pipe returns what is there (at least one byte in
 * blocking mode; ERROR_NO_DATA in non-blocking mode when empty); 0 bytes
 * with NO_ERROR means the client has closed its end.  DosWrite writes all
 * bytes (ERROR_BROKEN_PIPE once the client is gone; never SIGPIPE).
 * DosDisConnectNPipe drops the client (a thread blocked in DosRead on the
 * pipe returns 0 bytes); DosConnectNPipe may then listen again.
 */
APIRET DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openmode, ULONG pipemode,
                      ULONG cbOutbuf, ULONG cbInbuf, ULONG msec);
APIRET DosConnectNPipe(HPIPE hpipe);
APIRET DosDisConnectNPipe(HPIPE hpipe);
/* state: NP_WAIT (0) or NP_NOWAIT, with NP_READMODE_BYTE */
APIRET DosSetNPHState(HPIPE hpipe, ULONG state);

/*
 * Refused clients.  The hook (if set) is called from inside DosConnectNPipe,
 * in the caller's thread, once per refused client, with the pipe name as
 * given to DosCreateNPipe and the client's user and process ids.
 */
typedef void (*OS2REFUSEHOOK)(PCSZ pipename, ULONG uid, ULONG pid);
void os2_setrefusehook(OS2REFUSEHOOK hook);

/* The pipe directory in use (after it has been checked); NULL with the
 * reason in os2_pipedirerror() when it cannot be used. */
PCSZ os2_pipedir(void);
PCSZ os2_pipedirerror(void);

/* ---- Files ---- */
#define FILE_NORMAL                 0x0000
#define FILE_EXISTED                1
#define FILE_CREATED                2
#define FILE_TRUNCATED              3

#define OPEN_ACTION_FAIL_IF_EXISTS    0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS    0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW       0x0000
#define OPEN_ACTION_CREATE_IF_NEW     0x0010

#define OPEN_ACCESS_READONLY    0x0000
#define OPEN_ACCESS_WRITEONLY   0x0001
#define OPEN_ACCESS_READWRITE   0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE    0x0020
#define OPEN_SHARE_DENYREAD     0x0030
#define OPEN_SHARE_DENYNONE     0x0040
#define OPEN_FLAGS_NOINHERIT    0x0080

typedef struct _EAOP2 *PEAOP2;   /* extended attributes: not supported, pass NULL */

/*
 * DosOpen on "\PIPE\NAME" connects to that pipe as its client (for tests and
 * tools): ERROR_FILE_NOT_FOUND while nobody listens.  Any other name is a
 * file, its path translated by os2_translatepath; below a drive letter each
 * part of the path is taken in whatever letter case exists (DOS names
 * ignore case, and the DOS session writes them in upper case).  Share modes
 * are accepted and not enforced.  DosDelete removes a file; DosMove renames
 * one and, as on OS/2, does not replace an existing target.
 */
APIRET DosOpen(PCSZ pszFileName, PHFILE pHf, PULONG pulAction, ULONG cbFile,
               ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
APIRET DosClose(HFILE hFile);
APIRET DosDelete(PCSZ pszFile);
APIRET DosMove(PCSZ pszOld, PCSZ pszNew);

/*
 * OS/2 path to POSIX path: "X:\A\B" becomes "$ZEMB_DRIVE_X/A/B" (drive
 * letter in either case; ERROR_PATH_NOT_FOUND when that variable is not
 * set); a path without a drive letter is used as given with every '\'
 * turned into '/'.  ERROR_FILENAME_EXCED_RANGE when out is too small.
 */
APIRET os2_translatepath(PCSZ os2path, char *out, ULONG outsize);

/* ---- Reading and writing: pipes, files and the COM handle ---- */
/*
 * On a tty or a socket (the COM handle) DosRead follows the read time-out
 * and read mode last set with ASYNC_SETDCBINFO (see below): it returns with
 * whatever came, possibly 0 bytes, when the time-out has passed; a line that
 * has hung up also gives 0 bytes after the time-out.  DosWrite writes all
 * bytes, waiting at most the write time-out for room.  On other descriptors
 * both are plain blocking read/write-all.
 */
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosWrite(HFILE hFile, const void *pBuffer, ULONG cbWrite, PULONG pcbActual);

/* ---- Serial port control ---- */
#define IOCTL_ASYNC               0x0001
#define ASYNC_SETDCBINFO          0x0053
#define ASYNC_GETMODEMINPUT       0x0067
#define ASYNC_GETDCBINFO          0x0073

/* modem input signals (ASYNC_GETMODEMINPUT) */
#define CTS_ON   0x10
#define DSR_ON   0x20
#define RI_ON    0x40
#define DCD_ON   0x80

/* fbTimeout */
#define MODE_NO_WRITE_TIMEOUT     0x01
#define MODE_READ_TIMEOUT         0x02   /* normal: wait for the whole count */
#define MODE_WAIT_READ_TIMEOUT    0x04   /* wait for something */
#define MODE_NOWAIT_READ_TIMEOUT  0x06   /* no wait */

#pragma pack(push, 1)
typedef struct _DCBINFO {
    USHORT usWriteTimeout;        /* (value + 1) * 0.01 s */
    USHORT usReadTimeout;         /* (value + 1) * 0.01 s */
    BYTE   fbCtlHndShake;
    BYTE   fbFlowReplace;
    BYTE   fbTimeout;
    BYTE   bErrorReplacementChar;
    BYTE   bBreakReplacementChar;
    BYTE   bXONChar;
    BYTE   bXOFFChar;
} DCBINFO;
#pragma pack(pop)
typedef DCBINFO *PDCBINFO;

/*
 * DosDevIOCtl, category IOCTL_ASYNC only (others: ERROR_INVALID_CATEGORY):
 *  73h  data = DCBINFO: the port's settings.  On a tty the time-outs and
 *       read mode come from termios VMIN/VTIME and the rest from its flow
 *       settings; a socket starts with 60 s time-outs, normal read mode.
 *  53h  parm = DCBINFO: time-outs and read mode used from now on.  On a
 *       tty VMIN/VTIME are set to match; giving back the block that the
 *       first 73h returned restores the tty's termios state exactly.
 *  67h  data = one byte of modem inputs.  tty: TIOCMGET; a pty (no modem
 *       lines) has DCD while its other side is open.  Socket: DCD while
 *       the peer is connected.
 * Length arguments are checked against sizeof(DCBINFO) / 1 byte when given.
 */
APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function,
                   PVOID pParams, ULONG cbParmLenMax, PULONG pcbParmLen,
                   PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen);

/* ---- Threads and process ---- */
typedef void (APIENTRY *PFNTHREAD)(ULONG);
#define CREATE_READY      0
#define CREATE_SUSPENDED  1
#define STACK_SPARSE      2
#define STACK_COMMITTED   0

#define EXIT_THREAD   0
#define EXIT_PROCESS  1

/*
 * DosCreateThread starts a POSIX thread.  The stack is the size asked for,
 * but at least 64 KiB: the C library here needs more than OS/2's did.
 * Thread ids start at 2 (1 is the main thread).
 * DosSuspendThread stops a thread created by DosCreateThread wherever it is
 * and returns once it has stopped; a system call it was blocked in stays
 * pending until DosResumeThread lets it go on.  Suspensions do not nest.
 * (It uses SIGUSR1 and SIGUSR2; the program must leave them to the layer.)
 * DosExit(EXIT_PROCESS, rc) flushes stdout, restores the terminal and ends
 * the process with all threads; DosExit(EXIT_THREAD, rc) ends the caller.
 */
APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG flag, ULONG cbStack);
APIRET DosSuspendThread(TID tid);
APIRET DosResumeThread(TID tid);
void DosExit(ULONG action, ULONG result);
APIRET DosSleep(ULONG msec);

#define FERR_DISABLEHARDERR    0x0000
#define FERR_ENABLEHARDERR     0x0001
#define FERR_ENABLEEXCEPTION   0x0000
#define FERR_DISABLEEXCEPTION  0x0002
/* Accepted; there are no pop-ups to switch off here. */
APIRET DosError(ULONG error);

/* ---- Exceptions ---- */
#define XCPT_CONTINUE_SEARCH      0x00000000
#define XCPT_CONTINUE_EXECUTION   0xFFFFFFFF
#define XCPT_CONTINUE_STOP        0x00716668

#define XCPT_ACCESS_VIOLATION      0xC0000005
#define XCPT_ARRAY_BOUNDS_EXCEEDED 0xC0000093
#define XCPT_SIGNAL                0xC0010003

#define XCPT_SIGNAL_INTR      1
#define XCPT_SIGNAL_KILLPROC  3
#define XCPT_SIGNAL_BREAK     4

#define XCPT_UNKNOWN_ACCESS   0x00000000
#define XCPT_READ_ACCESS      0x00000001
#define XCPT_WRITE_ACCESS     0x00000002

#define EXCEPTION_MAXIMUM_PARAMETERS 4

typedef struct _EXCEPTIONREPORTRECORD {
    ULONG ExceptionNum;
    ULONG fHandlerFlags;
    struct _EXCEPTIONREPORTRECORD *NestedExceptionReportRecord;
    PVOID ExceptionAddress;
    ULONG cParameters;
    ULONG ExceptionInfo[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTIONREPORTRECORD, *PEXCEPTIONREPORTRECORD;

/* The machine state is not offered here; handlers get a record with the
 * signal number only. */
typedef struct _CONTEXT {
    ULONG ContextFlags;
    ULONG signo;
} CONTEXTRECORD, *PCONTEXTRECORD;

struct _EXCEPTIONREGISTRATIONRECORD;
typedef ULONG APIENTRY _ERR(PEXCEPTIONREPORTRECORD, struct _EXCEPTIONREGISTRATIONRECORD *,
                            PCONTEXTRECORD, PVOID);
typedef _ERR *ERR;

typedef struct _EXCEPTIONREGISTRATIONRECORD {
    struct _EXCEPTIONREGISTRATIONRECORD *prev_structure;
    ERR ExceptionHandler;
} EXCEPTIONREGISTRATIONRECORD, *PEXCEPTIONREGISTRATIONRECORD;

/*
 * DosSetExceptionHandler puts the record at the head of the calling
 * thread's chain (the record must stay valid until unset).
 * Asynchronous signals go to the chain of the main thread (the thread that
 * first registered a handler), called from a signal thread of the layer, so
 * the handler may use stdio:
 *   SIGINT  -> XCPT_SIGNAL, ExceptionInfo[0] = XCPT_SIGNAL_INTR (Ctrl+C)
 *   SIGQUIT -> XCPT_SIGNAL, XCPT_SIGNAL_BREAK (Ctrl+Break)
 *   SIGTERM, SIGHUP -> XCPT_SIGNAL, XCPT_SIGNAL_KILLPROC
 * SIGSEGV and SIGBUS run the faulting thread's chain as
 * XCPT_ACCESS_VIOLATION (ExceptionInfo[0] access, [1] address).
 * XCPT_CONTINUE_EXECUTION from a handler acknowledges a signal and the
 * program goes on; when every handler returns XCPT_CONTINUE_SEARCH the
 * process ends as the system would: terminal restored, then the signal
 * raised with its default action.
 */
APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec);
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD pERegRec);

/* ---- Keyboard ---- */
#define IO_WAIT    0
#define IO_NOWAIT  1

#define KBDTRF_SHIFT_KEY_IN     0x01
#define KBDTRF_EXTENDED_CODE    0x02
#define KBDTRF_CONVERSION_REQUEST 0x20
#define KBDTRF_FINAL_CHAR_IN    0x40
#define KBDTRF_INTERIM_CHAR_IN  0x80

#pragma pack(push, 2)
typedef struct _KBDKEYINFO {
    UCHAR  chChar;
    UCHAR  chScan;
    UCHAR  fbStatus;
    UCHAR  bNlsShift;
    USHORT fsState;
    ULONG  time;
} KBDKEYINFO;
#pragma pack(pop)
typedef KBDKEYINFO *PKBDKEYINFO;

/*
 * KbdCharIn reads the controlling terminal (stdin when it is a tty, else
 * /dev/tty), switched to raw input (Ctrl+C still signals) on first use and
 * restored at exit.  A key taken: fbStatus KBDTRF_FINAL_CHAR_IN; function
 * and cursor keys also KBDTRF_EXTENDED_CODE, with chScan the PC scan code
 * and chChar 0 (function keys) or E0h (cursor and editing keys); other
 * bytes come as chChar with chScan 0 (the Backspace byte 7Fh as 08h).
 * IO_NOWAIT with nothing waiting: NO_ERROR and fbStatus 0.
 * ERROR_KBD_NOT_AVAILABLE when there is no terminal.
 */
APIRET KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd);

/*
 * The escape-sequence decoder behind KbdCharIn, a pure function: decodes
 * the first key of buf[0..len).  Returns the number of bytes it takes
 * (key filled in), or 0 when buf is the start of a longer sequence and
 * more bytes may follow (unless final is set: then a lone ESC is the Esc
 * key).  A recognised sequence of no known key is taken whole with
 * fbStatus 0.
 */
int os2_kbddecode(const unsigned char *buf, int len, int final, PKBDKEYINFO key);

/* ---- Command interpreter ---- */
/*
 * Runs a command line through the command interpreter: $COMSPEC when set
 * (a POSIX path), else /bin/sh, as "<interpreter> -c <cmdline>", and waits
 * for it.  Returns its exit code (128 + the signal number when a signal
 * ended it), or -1 when it cannot be started.  Handles are inherited.
 */
int os2_system(PCSZ cmdline);

#ifdef __cplusplus
}
#endif

#endif
