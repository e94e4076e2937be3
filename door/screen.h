// Screen scraper and ANSI encoder: turns changes of the colour text screen
// into ANSI text for the caller.
#pragma once
#include <stdint.h>

// Screen geometry of the colour text screen that is scraped.
enum { screencols = 80, maxrows = 50 };

// Counted string: length byte, then up to 255 characters.
struct countedtext {
    uint8_t len;
    char text[255];
};

// The screen as last sent, row after row.  Only the first `shadowrows` rows
// exist: no pass scans more rows than -Y= allows, so the program keeps only
// the memory its row limit needs.
extern uint16_t *shadow;
extern uint16_t shadowrows;
extern uint8_t lastattr;                        // attribute the caller uses
extern int16_t lastcol;                         // caller's cursor column
extern int16_t lastrow;                         // caller's cursor row, -1 = unknown
extern bool lastwrapped;                        // caller may hold a pending wrap
extern countedtext rowtext;                     // output of the row being scanned

// Takes room for rows rows of shadow from the heap; false when there is none.
bool allocshadow(uint16_t rows);
void clearshadow();
void scanscreen();
void scanrow(int16_t a);
void cursorseq(int16_t col, int16_t row, countedtext *text);
void attrseq(uint8_t a, countedtext *text);
