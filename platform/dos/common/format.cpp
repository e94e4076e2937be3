// Number formatting and a small printf, shared by the real and the
// simulated machine (no C library on the DOS side).
#include "dosmachine.h"

extern "C" {

// Digits come out lowest first into tmp and are then reversed into buf; the do loop gives "0" for
// 0, and a 32-bit value has at most 10 digits.
int fmtudec(char *buf, uint32_t v)
{
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; i++)
        buf[i] = tmp[n - 1 - i];
    buf[n] = 0;
    return n;
}

int fmtdec(char *buf, int32_t v)
{
    if (v < 0) {
        buf[0] = '-';
        // Negating as unsigned also covers the lowest int32_t: 0 - 0x80000000 is 0x80000000,
        // printed as 2147483648.
        return 1 + fmtudec(buf + 1, (uint32_t)0 - (uint32_t)v);
    }
    return fmtudec(buf, (uint32_t)v);
}

int fmthex(char *buf, uint32_t v, int digits)
{
    static const char hexdigits[] = "0123456789ABCDEF";
    char tmp[8];
    int n = 0;
    do {
        tmp[n++] = hexdigits[v & 15];
        v >>= 4;
    } while (v);
    // tmp has room for 8 digits, so the requested width is capped there; zeros go in at the high
    // end before the reversal, so 0x1A with digits 4 gives 001A.
    if (digits > 8)
        digits = 8;
    while (n < digits)
        tmp[n++] = '0';
    for (int i = 0; i < n; i++)
        buf[i] = tmp[n - 1 - i];
    buf[n] = 0;
    return n;
}

// Output cursor of vsformat: keeps counting past the end so the caller
// learns the full length, as snprintf does.
struct outbuf {
    char *p;
    int size;
    int len;
};

static void put(outbuf *o, char c)
{
    // Only size - 1 characters are stored, leaving room for the NUL, while len counts every
    // character; with size 0 nothing is stored.
    if (o->len < o->size - 1)
        o->p[o->len] = c;
    o->len++;
}

static void putpadded(outbuf *o, const char *s, int n, int width, bool zero, bool left)
{
    // zero padding goes after a minus sign
    if (zero && !left && n > 0 && s[0] == '-') {
        put(o, '-');
        s++;
        n--;
        // The width shrinks with the sign so the total stays the same: -5 under %04d gives "-005".
        width--;
    }
    if (!left)
        for (int i = n; i < width; i++)
            put(o, zero ? '0' : ' ');
    for (int i = 0; i < n; i++)
        put(o, s[i]);
    if (left)
        for (int i = n; i < width; i++)
            put(o, ' ');
}

int vsformat(char *buf, int size, const char *fmt, __builtin_va_list ap)
{
    outbuf o = {buf, size, 0};
    char num[16];
    for (; *fmt; fmt++) {
        if (*fmt != '%') {
            put(&o, *fmt);
            continue;
        }
        fmt++;
        bool left = false, zero = false;
        // Flags are read only in the order '-' then '0'.
        if (*fmt == '-') {
            left = true;
            fmt++;
        }
        if (*fmt == '0') {
            zero = true;
            fmt++;
        }
        int width = 0;
        while (*fmt >= '0' && *fmt <= '9')
            width = width * 10 + (*fmt++ - '0');
        // int is 32 bits in both builds: %ld is the same as %d and takes an
        // int32_t (never a native long).
        if (*fmt == 'l')
            fmt++;
        int n;
        switch (*fmt) {
        case 's': {
            const char *s = __builtin_va_arg(ap, const char *);
            if (!s)
                s = "(null)";
            putpadded(&o, s, (int)strlen(s), width, false, left);
            break;
        }
        case 'c':
            num[0] = (char)__builtin_va_arg(ap, int);
            putpadded(&o, num, 1, width, false, left);
            break;
        case 'd':
            n = fmtdec(num, __builtin_va_arg(ap, int32_t));
            putpadded(&o, num, n, width, zero, left);
            break;
        case 'u':
            n = fmtudec(num, __builtin_va_arg(ap, uint32_t));
            putpadded(&o, num, n, width, zero, left);
            break;
        case 'x':
        case 'X': {
            uint32_t v = __builtin_va_arg(ap, uint32_t);
            // One digit means no padding from fmthex itself, so width and the 0 flag do the
            // padding; lower case comes from adding 32 to A to F.
            n = fmthex(num, v, 1);
            if (*fmt == 'x')
                for (int i = 0; i < n; i++)
                    if (num[i] >= 'A')
                        num[i] = (char)(num[i] + 32);
            putpadded(&o, num, n, width, zero, left);
            break;
        }
        case '%':
            put(&o, '%');
            break;
        // A % at the very end of fmt prints nothing: stepping back lets the loop's fmt++ land on
        // the terminator and stop.
        case 0:
            fmt--;
            break;
        default:
            // An unknown conversion is copied out with its %, and any flags and width read before
            // it are dropped.
            put(&o, '%');
            put(&o, *fmt);
            break;
        }
    }
    // The NUL goes after the text, or at size - 1 when the text was cut; the return value is the
    // full length either way.
    if (size > 0)
        buf[o.len < size ? o.len : size - 1] = 0;
    return o.len;
}

int sformat(char *buf, int size, const char *fmt, ...)
{
    __builtin_va_list ap;
    __builtin_va_start(ap, fmt);
    int n = vsformat(buf, size, fmt, ap);
    __builtin_va_end(ap);
    return n;
}

void conprintf(const char *fmt, ...)
{
    // Output beyond 255 characters is cut off, since vsformat stores at most size - 1 of them.
    char line[256];
    __builtin_va_list ap;
    __builtin_va_start(ap, fmt);
    vsformat(line, sizeof line, fmt, ap);
    __builtin_va_end(ap);
    conputs(line);
}

void conputline(const char *s)
{
    conputs(s);
    conputs("\r\n");
}

char upcase(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}

bool strieq(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (upcase(*a) != upcase(*b))
            return false;
    // True only when both strings end together, so a prefix does not count as a match.
    return *a == *b;
}

void strcopy(char *dst, const char *src, int size)
{
    // A size of 0 or less writes nothing, not even the NUL.
    if (size <= 0)
        return;
    int i = 0;
    for (; i < size - 1 && src[i]; i++)
        dst[i] = src[i];
    dst[i] = 0;
}

}  // extern "C"
