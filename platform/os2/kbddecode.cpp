// Terminal key sequences to PC keyboard codes.  Pure: no terminal needed,
// so it is tested on its own.
#include "os2.h"

#include <string.h>

enum {
    SC_F1 = 0x3B, SC_F2, SC_F3, SC_F4, SC_F5, SC_F6, SC_F7, SC_F8, SC_F9, SC_F10,
    SC_F11 = 0x85, SC_F12 = 0x86,
    SC_HOME = 0x47, SC_UP = 0x48, SC_PGUP = 0x49, SC_LEFT = 0x4B, SC_RIGHT = 0x4D,
    SC_END = 0x4F, SC_DOWN = 0x50, SC_PGDN = 0x51, SC_INS = 0x52, SC_DEL = 0x53,
};

static int plain(PKBDKEYINFO key, unsigned char c)
{
    key->chChar = c == 0x7F ? 0x08 : c;   // the terminal's Backspace is the PC's
    key->chScan = 0;
    key->fbStatus = KBDTRF_FINAL_CHAR_IN;
    return 1;
}

// Function keys come with chChar 0, the grey cursor and editing keys with
// E0h, as the PC's enhanced keyboard gives them.
static int extended(PKBDKEYINFO key, int scan, int taken)
{
    if (scan == 0) {
        key->fbStatus = 0;   // a sequence of no key we know: dropped whole
        return taken;
    }
    int fkey = (scan >= SC_F1 && scan <= SC_F10) || scan == SC_F11 || scan == SC_F12;
    key->chChar = fkey ? 0x00 : 0xE0;
    key->chScan = (UCHAR)scan;
    key->fbStatus = KBDTRF_FINAL_CHAR_IN | KBDTRF_EXTENDED_CODE;
    return taken;
}

// Final letters shared by ESC [ x and ESC O x.
static int letterkey(unsigned char c)
{
    switch (c) {
    case 'A': return SC_UP;
    case 'B': return SC_DOWN;
    case 'C': return SC_RIGHT;
    case 'D': return SC_LEFT;
    case 'H': return SC_HOME;
    case 'F': return SC_END;
    case 'P': return SC_F1;
    case 'Q': return SC_F2;
    case 'R': return SC_F3;
    case 'S': return SC_F4;
    default: return 0;
    }
}

// ESC [ n ~
static int tildekey(int n)
{
    switch (n) {
    case 1: case 7: return SC_HOME;
    case 2: return SC_INS;
    case 3: return SC_DEL;
    case 4: case 8: return SC_END;
    case 5: return SC_PGUP;
    case 6: return SC_PGDN;
    case 11: return SC_F1;
    case 12: return SC_F2;
    case 13: return SC_F3;
    case 14: return SC_F4;
    case 15: return SC_F5;
    case 17: return SC_F6;
    case 18: return SC_F7;
    case 19: return SC_F8;
    case 20: return SC_F9;
    case 21: return SC_F10;
    case 23: return SC_F11;
    case 24: return SC_F12;
    default: return 0;
    }
}

int os2_kbddecode(const unsigned char *buf, int len, int final, PKBDKEYINFO key)
{
    if (!buf || !key || len <= 0)
        return 0;
    memset(key, 0, sizeof *key);
    if (buf[0] != 0x1B)
        return plain(key, buf[0]);
    if (len == 1)
        return final ? plain(key, 0x1B) : 0;

    if (buf[1] == 'O') {                         // ESC O x: SS3 keys
        if (len == 2)
            return final ? plain(key, 0x1B) : 0;
        return extended(key, letterkey(buf[2]), 3);
    }
    if (buf[1] != '[')                           // ESC and another key
        return plain(key, 0x1B);

    if (len == 2)
        return final ? plain(key, 0x1B) : 0;
    if (buf[2] == '[') {                         // Linux console: ESC [ [ A..E
        if (len == 3)
            return final ? plain(key, 0x1B) : 0;
        unsigned char c = buf[3];
        return extended(key, (c >= 'A' && c <= 'E') ? SC_F1 + (c - 'A') : 0, 4);
    }
    // ESC [ parameters intermediates final
    int i = 2, n = 0, first = 1;
    while (i < len && buf[i] >= 0x30 && buf[i] <= 0x3F) {
        if (buf[i] >= '0' && buf[i] <= '9' && first)
            n = n * 10 + (buf[i] - '0');
        else
            first = 0;   // modifiers (";5") are not looked at
        i++;
    }
    while (i < len && buf[i] >= 0x20 && buf[i] <= 0x2F)
        i++;
    if (i == len)
        return final ? plain(key, 0x1B) : 0;
    unsigned char f = buf[i];
    if (f < 0x40 || f > 0x7E)
        return plain(key, 0x1B);                 // not a sequence after all
    if (f == '~')
        return extended(key, tildekey(n), i + 1);
    return extended(key, letterkey(f), i + 1);
}
