// Machine helpers built on far memory access alone, shared by the real and
// the simulated machine: tick count, vectors, arguments, environment.
#include "dosmachine.h"

extern "C" {

uint32_t ticks()
{
    uint16_t lo = peekw(BIOSSEG, BDA_TICKS);
    uint16_t hi = peekw(BIOSSEG, BDA_TICKS + 2);
    return ((uint32_t)hi << 16) | lo;
}

uint32_t tickssince(uint32_t stamp)
{
    int32_t d = (int32_t)(ticks() - stamp);
    return d < 0 ? (uint32_t)0 - (uint32_t)d : (uint32_t)d;
}

farptr getvect(uint8_t n)
{
    farptr v;
    v.off = peekw(0, (uint16_t)(n * 4));
    v.seg = peekw(0, (uint16_t)(n * 4 + 2));
    return v;
}

void setvect(uint8_t n, farptr v)
{
    pokew(0, (uint16_t)(n * 4), v.off);
    pokew(0, (uint16_t)(n * 4 + 2), v.seg);
}

static char argcopy[128];

// Words are runs of characters above the blank; blanks, tabs and other
// control characters separate them.  No quoting, as DOS has none.
static bool separator(char c)
{
    return (unsigned char)c <= ' ';
}

int getargs(const char **argv, int max)
{
    strcopy(argcopy, cmdtail(), sizeof argcopy);
    int argc = 0;
    char *p = argcopy;
    while (*p && argc < max) {
        while (*p && separator(*p))
            p++;
        if (!*p)
            break;
        argv[argc++] = p;
        while (*p && !separator(*p))
            p++;
        if (*p)
            *p++ = 0;
    }
    return argc;
}

// The environment block: NAME=value strings, each NUL-terminated, ended by
// an empty string.  Its segment is the word at PSP:2Ch.
bool envlookup(const char *name, char *out, uint16_t size)
{
    uint16_t seg = peekw(pspseg(), 0x2C);
    if (!seg)
        return false;
    uint16_t off = 0;
    int namelen = (int)strlen(name);
    while (off < 0x8000 && peekb(seg, off)) {
        bool match = true;
        int i = 0;
        for (; i < namelen; i++)
            if (upcase((char)peekb(seg, (uint16_t)(off + i))) != upcase(name[i])) {
                match = false;
                break;
            }
        if (match && peekb(seg, (uint16_t)(off + namelen)) == '=') {
            uint16_t v = (uint16_t)(off + namelen + 1);
            uint16_t n = 0;
            while (size && n < size - 1 && peekb(seg, (uint16_t)(v + n))) {
                out[n] = (char)peekb(seg, (uint16_t)(v + n));
                n++;
            }
            if (size)
                out[n] = 0;
            return true;
        }
        while (off < 0x8000 && peekb(seg, off))
            off++;
        off++;
    }
    return false;
}

}  // extern "C"
