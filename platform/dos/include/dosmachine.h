// The machine as the DOS programs see it.
//
// Every DOS-side module (doslink/, fossil/, door/, runreq/, doors/) reaches
// memory, BIOS and DOS only through the functions declared here.  Two
// implementations exist:
//   - the real one (platform/dos/rt), linked into the 16-bit .COM programs
//     built with g++ -m16 (tiny model: CS = DS = ES = SS);
//   - the simulated one (platform/dos/sim), linked into native GoogleTest
//     binaries: 1 MiB of conventional memory in an array, a tick count the
//     test moves, DOS file calls reaching real files and real pipes.
// The same source files compile against both; nothing here needs #ifdef.
//
// Conventions: DOS calls return 0 on success, else the DOS error code (what
// INT 21h returns in AX with carry set).  Sizes and offsets are 16-bit, as
// DOS has them.  A far address is a segment:offset pair (farptr).
#ifndef ZEMB_DOSMACHINE_H
#define ZEMB_DOSMACHINE_H

#include <stdint.h>
#include <stddef.h>

extern "C" {

// ---- far addresses --------------------------------------------------------

struct farptr {
    uint16_t off;
    uint16_t seg;
};

// Far address of something of our own (data, buffer, code label such as an
// interrupt entry).  In the .COM it is CS:(near pointer).
farptr farof(const void *p);

// Our own segment (CS = DS = SS = PSP segment of the .COM).
uint16_t ownseg();

// Segment of our PSP (the same as ownseg() in a .COM).
uint16_t pspseg();

// Current stack segment and stack pointer (for a handler stack placed below
// the main program's stack).
uint16_t stackseg();
uint16_t stackptr();

// ---- far memory: BIOS data area, video memory, vector table, other
// programs' memory.  Word and dword accesses are little-endian, unaligned
// allowed, and must not cross the end of the segment (offset 0FFFFh).

uint8_t  peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
uint32_t peekd(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t v);
void pokew(uint16_t seg, uint16_t off, uint16_t v);
void poked(uint16_t seg, uint16_t off, uint32_t v);

// Copies n bytes between far memory and our own memory.
void fartonear(void *dst, uint16_t seg, uint16_t off, uint16_t n);
void neartofar(uint16_t seg, uint16_t off, const void *src, uint16_t n);
// Copies n bytes from far to far (regions must not overlap).
void farcopy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n);

// ---- well-known places ------------------------------------------------------

enum {
    BIOSSEG     = 0x0040,   // BIOS data area
    VIDEOSEG    = 0xB800,   // colour text video memory
    BDA_KBHEAD  = 0x001A,   // keyboard buffer: next key to read (offset in 0040h)
    BDA_KBTAIL  = 0x001C,   // keyboard buffer: next free slot
    BDA_PAGESIZE = 0x004C,  // size of one video page in bytes
    BDA_CURSOR  = 0x0050,   // cursor of page 0: column byte, then row byte
    BDA_TICKS   = 0x006C,   // timer ticks since midnight (dword), 18.2 a second
    BDA_KBSTART = 0x0080,   // keyboard buffer start offset (word)
    BDA_KBEND   = 0x0082    // keyboard buffer end offset (word)
};

// The BIOS tick count at 0040:006Ch, read as two words, low word first,
// without masking interrupts.
uint32_t ticks();

// Elapsed ticks since a stamp: |now - stamp| as a signed 32-bit difference,
// so the reset of the count at midnight reads as a long gap.
uint32_t tickssince(uint32_t stamp);

// Interrupt vector n read from / written straight into the table at
// 0000:(4 * n): offset word first, then segment word.
farptr getvect(uint8_t n);
void setvect(uint8_t n, farptr v);

// Interrupt flag.
void disableints();   // cli
void enableints();    // sti

// ---- register-level interrupt call -------------------------------------------

// Register image for intcall().  flags holds the flags the call returned.
struct dosregs {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};

enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040, FLAG_IF = 0x0200 };

// Calls interrupt n with the registers in r (DS and ES taken from r: set them
// to ownseg() for near buffers) and stores the returned registers and flags
// back into r.  Returns true when the carry flag came back set.
// The real build enters the handler as INT would (flags pushed, far call
// through the vector table, interrupts disabled at entry).
bool intcall(uint8_t n, dosregs *r);

// A dosregs with DS = ES = ownseg() and everything else 0.
dosregs newregs();

// ---- DOS calls (INT 21h) on our own (near) buffers -------------------------

// 3Ch: create (or truncate) a file, or open a pipe by its "\PIPE\NAME".
uint16_t doscreate(const char *name, uint16_t attr, uint16_t *handle);
// 3Dh: open an existing file or pipe; mode 0 read, 1 write, 2 both.
uint16_t dosopen(const char *name, uint8_t mode, uint16_t *handle);
// 3Fh: read up to n bytes; *got receives the count (0 at end of file).
// On a pipe it waits until at least one byte is there.
uint16_t dosread(uint16_t handle, void *buf, uint16_t n, uint16_t *got);
// 40h: write n bytes; *put receives the count written.
uint16_t doswrite(uint16_t handle, const void *buf, uint16_t n, uint16_t *put);
// 3Eh: close.
uint16_t dosclose(uint16_t handle);
// 56h: rename a file.
uint16_t dosrename(const char *from, const char *to);
// 41h: delete a file.
uint16_t dosdelete(const char *name);

// 1Ah: disk transfer area for find-first (43 bytes at least).
void dossetdta(void *dta);
// 4Eh: find the first entry matching pattern with the attribute mask; the
// entry is stored in the current DTA (name at offset 1Eh).  0 when found,
// else the DOS error (2 file not found, 12h no more files, 3 path not found).
uint16_t dosfindfirst(const char *pattern, uint16_t attr);

enum { DTA_ATTR = 0x15, DTA_TIME = 0x16, DTA_DATE = 0x18, DTA_SIZE = 0x1A, DTA_NAME = 0x1E,
       DTA_LEN = 43 };

// AX=5F35h, the named-pipe peek of the OS/2 DOS session: looks at up to size
// bytes without taking them.  *count gets the bytes copied, *state the pipe
// state.  Returns 0 when the call succeeded (carry clear), else the error.
uint16_t dospeekpipe(uint16_t handle, void *buf, uint16_t size, uint16_t *count, uint16_t *state);
enum { NP_STATE_DISCONNECTED = 1, NP_STATE_LISTENING = 2, NP_STATE_CONNECTED = 3, NP_STATE_CLOSING = 4 };

// AX=5D06h: address of DOS's swappable data area and its two sizes
// (always-swapped part in DX, in-DOS part in CX).
uint16_t dosgetsda(farptr *area, uint16_t *alwayssize, uint16_t *indossize);

// 4Ah: resize the memory block at seg to paras paragraphs.
uint16_t dosresize(uint16_t seg, uint16_t paras);

// 4B00h: runs program (full path) with the given command tail text (at most
// 126 characters; it is given to the child with its count byte and CR) and
// our own environment; waits for it to end.  Returns 0 or the DOS error.
uint16_t dosexec(const char *program, const char *tail);
// 4Dh: exit code of the last child (low byte), termination type (high byte).
uint16_t dosexitcode();

// 4Ch: ends the program.  In the simulated machine this does not return to
// the caller either (see sim/dossim.h).
[[noreturn]] void dosexit(uint8_t code);

// ---- console (standard output, redirectable) ---------------------------------

void conputc(char c);               // 02h
void conputs(const char *s);        // whole string in one write to handle 1
void conputline(const char *s);     // conputs(s) then CR LF
// A small printf: %s %c %d %u %x %X %%, width, 0 and - flags.  Numbers are
// int32_t / uint32_t (int is 32 bits in both builds); %ld is accepted as %d.
void conprintf(const char *fmt, ...);

// ---- the idle request of the OS/2 DOS session --------------------------------

// HLT followed by the bytes 35h CAh with DX:AX = ms: the session sleeps that
// long without using host CPU; timer interrupts are still served.
void idlerequest(uint32_t ms);

// ---- program environment ----------------------------------------------------

// The command tail as DOS gave it (copied at start-up, before any DOS call
// could overwrite the default DTA), NUL-terminated, without the CR.
const char *cmdtail();
// Splits the command tail into at most max words (runs of characters above
// the blank; blanks, tabs and other control characters separate them).
// The texts live in a program-wide copy; argv[i] stay valid.  Returns argc
// (the program name is not counted: argv[0] is the first argument).
int getargs(const char **argv, int max);

// Looks name up in our environment block (PSP:2Ch); copies the value
// (NUL-terminated, cut to size - 1) into out.  True when found.
bool envlookup(const char *name, char *out, uint16_t size);

// ---- memory -----------------------------------------------------------------

// Allocates n bytes above the program image (never freed).  nullptr when the
// segment is full.
void *heapalloc(uint16_t n);
// Offset of the first byte above the heap: the paragraphs from the PSP up to
// here are what the program keeps when it shrinks itself with 4Ah.
uint16_t heaptop();

// ---- number formatting (no C library) ---------------------------------------

// Each writes a NUL-terminated text into buf and returns its length.
int fmtudec(char *buf, uint32_t v);
int fmtdec(char *buf, int32_t v);
int fmthex(char *buf, uint32_t v, int digits);   // upper-case, at least digits
// printf-like into buf (at most size - 1 characters and the NUL).
int sformat(char *buf, int size, const char *fmt, ...);
int vsformat(char *buf, int size, const char *fmt, __builtin_va_list ap);

// Plain string helpers.  The memory and string functions below are the
// standard ones (the runtime gives them to the .COM; the C library to the
// native build), declared here because the 16-bit build has no C headers.
void *memcpy(void *dst, const void *src, size_t n) noexcept;
void *memmove(void *dst, const void *src, size_t n) noexcept;
void *memset(void *dst, int c, size_t n) noexcept;
int memcmp(const void *a, const void *b, size_t n) noexcept;
size_t strlen(const char *s) noexcept;
void strcopy(char *dst, const char *src, int size);   // always NUL-terminates
bool strieq(const char *a, const char *b);            // ASCII, ignores case
char upcase(char c);

// The program's entry, called by start-up after the globals are constructed.
// Its result is the exit code.
int dosmain();

}  // extern "C"

#endif
